// The cell control base, the static text cell and the header cell.
#include "grid/engine/gx_control.h"

#include "grid/engine/gx_child.h"

#include <cstdlib>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/qt/drawing_context.h"

using platform::DrawingContext;

namespace {
// Text margin of static cells (half the frame width of a sizing border, at least 2).
constexpr int kTextMargin = 2;
} // namespace

platform::Rect GXToRect(const GXRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

GXRect GXFromRect(const platform::Rect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

CGXControl::CGXControl(CGXGridCore* grid) : m_pGrid(grid) {}

CGXControl::~CGXControl() = default; // the children go with the list

CGXGridWindow* CGXControl::GridWnd() const
{
    return m_pGrid ? m_pGrid->GridWnd() : nullptr;
}

const CGXStyle& CGXControl::GetCachedStyle()
{
    if (!m_pStyle)
        m_pStyle.reset(m_pGrid->LookupStyleRowCol(m_nRow, m_nCol).Clone());
    return *m_pStyle;
}

void CGXControl::FreeStyle(bool alsoGrid)
{
    m_pStyle.reset();
    if (alsoGrid)
        m_pGrid->FreeCurrentCellStyle();
}

void CGXControl::AddExcludeRect(const GXRect& rect)
{
    m_pGrid->AddExcludeRect(rect);
}

void CGXControl::Init(ROWCOL row, ROWCOL col)
{
    m_nRow = row;
    m_nCol = col;
    m_bInit = true;
    SetActive(false);
    SetModify(false);
    FreeStyle(false);
    m_pFocusChild = nullptr;
    InitChildrenAtCell();
    m_pGrid->OnInitCurrentCell(row, col);
}

void CGXControl::Reset()
{
    Hide();
    SetModify(false);
    SetActive(false);
    FreeStyle(true);
    m_bInit = false;
}

bool CGXControl::OnValidate()
{
    if (IsActive() && GetModify()) {
        std::string text;
        GetCurrentText(text);
        if (!text.empty()) {
            const CGXStyle& style = m_pGrid->LookupStyleRowCol(m_nRow, m_nCol);
            auto attr = [&](unsigned id) {
                return style.GetIncludeUserAttribute(id) ? style.GetUserAttribute(id).GetValue()
                                                         : std::string();
            };
            const std::string minimum = attr(51011), maximum = attr(51012);
            const double value = std::atof(text.c_str());
            if ((!minimum.empty() && !(value >= std::atof(minimum.c_str()))) ||
                (!maximum.empty() && !(value <= std::atof(maximum.c_str())))) {
                m_pGrid->SetWarningText(attr(51013));
                return false;
            }
        }
        if (!ValidateString(text))
            return false;
    }
    return m_pGrid->OnValidateCell(m_nRow, m_nCol);
}

bool CGXControl::OnStartEditing()
{
    if (!m_bInit || !m_pGrid->OnStartEditing(m_nRow, m_nCol))
        return false;
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, true);
    return true;
}

bool CGXControl::OnCancelEditing()
{
    return m_pGrid->OnCancelEditing(m_nRow, m_nCol);
}

void CGXControl::OnEndEditing()
{
    m_pGrid->OnEndEditing(m_nRow, m_nCol);
}

bool CGXControl::OnLeftCell(ROWCOL newRow, ROWCOL newCol)
{
    return m_pGrid->OnLeftCell(m_nRow, m_nCol, newRow, newCol);
}

bool CGXControl::OnDeleteCell()
{
    return m_pGrid->OnDeleteCell(m_nRow, m_nCol);
}

GXRect CGXControl::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    if (!style)
        style = &m_pGrid->LookupStyleRowCol(row, col);
    GXRect r = rect ? *rect : m_pGrid->CalcRectFromRowCol(row, col);
    return m_pGrid->SubtractBorders(r, *style, true);
}

void CGXControl::DrawCurrentCellFrame(DrawingContext& dc, const GXRect& rect)
{
    CGXGridParam* param = m_pGrid->GetParam();
    if (!param || param->m_bHideCurrentCellFrame || (param->m_wActivateCell == 4 && HasWindow()))
        return;
    const unsigned mode = param->m_wCurrentCellFrameMode;
    const bool focus = GridWnd() && GridWnd()->HasFocus();
    if (mode != 0 && !(mode == 2 && focus))
        return;
    std::string kind;
    if (CGXProperties* properties = param->GetProperties())
        kind = properties->GetUserProperty(51005).GetValue();
    const platform::Rect r = GXToRect(rect);
    if (kind == "No Border.")
        return;
    if (kind == "Thin Border." || kind == "Thick Border.") {
        const CGXPen pen(0, kind == "Thin Border." ? 1 : 2, 0);
        m_pGrid->DrawBorder(pen, rect, 2, dc);
        m_pGrid->DrawBorder(pen, rect, 3, dc);
        m_pGrid->DrawBorder(pen, rect, 0, dc);
        m_pGrid->DrawBorder(pen, rect, 1, dc);
        return;
    }
    const int w = kind == "Invert Thick." ? 2 : 1;
    if (r.Width() <= 2 * w || r.Height() <= 2 * w) {
        dc.InvertRect(r);
        return;
    }
    dc.InvertRect({r.left, r.top, r.left + w, r.bottom});
    dc.InvertRect({r.right - w, r.top, r.right, r.bottom});
    dc.InvertRect({r.left + w, r.top, r.right - w, r.top + w});
    dc.InvertRect({r.left + w, r.bottom - w, r.right - w, r.bottom});
}

void CGXControl::Draw(DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
                      const CGXStyle*)
{
    DrawChildren(dc, rect, row, col, style);
}

void CGXControl::DrawChildren(DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                              const CGXStyle& style)
{
    if (m_children.empty())
        return;
    OnInitChildren(row, col, GetCellRect(row, col, &rect, &style));
    const bool focused =
        m_pGrid->IsCurrentCell(row, col) && !m_pGrid->IsPrinting() && GridWnd() && GridWnd()->HasFocus();
    for (const auto& child : m_children)
        child->Draw(dc, focused);
}

int CGXControl::AddChild(CGXChild* child)
{
    m_children.emplace_back(child);
    return static_cast<int>(m_children.size()) - 1;
}

CGXChild* CGXControl::GetChild(int index) const
{
    return index >= 0 && index < GetCount() ? m_children[static_cast<std::size_t>(index)].get() : nullptr;
}

void CGXControl::InitChildrenAtCell()
{
    if (!m_children.empty() && m_bInit)
        OnInitChildren(m_nRow, m_nCol, GetCellRect(m_nRow, m_nCol));
}

void CGXControl::OnClickedButton(CGXChild*)
{
    m_pGrid->OnClickedButtonRowCol(m_nRow, m_nCol);
}

bool CGXControl::OnMouseMove(unsigned flags, int x, int y)
{
    InitChildrenAtCell();
    return m_pFocusChild && m_pFocusChild->OnMouseMove(flags, x, y);
}

bool CGXControl::OnLButtonDown(unsigned flags, int x, int y)
{
    InitChildrenAtCell();
    for (const auto& child : m_children)
        if (child->HitTest(x, y)) {
            m_pFocusChild = child.get();
            return child->OnLButtonDown(flags, x, y);
        }
    return false;
}

bool CGXControl::OnLButtonDblClk(unsigned flags, int x, int y)
{
    InitChildrenAtCell();
    bool handled = false;
    for (const auto& child : m_children)
        if (child->HitTest(x, y)) {
            m_pFocusChild = child.get();
            if ((handled = child->OnLButtonDblClk(flags, x, y)))
                break;
        }
    return m_pGrid->OnLButtonDblClkRowCol(m_nRow, m_nCol, flags, x, y) || handled;
}

void CGXControl::OnGridCancelMode()
{
    for (const auto& child : m_children)
        child->OnGridCancelMode();
}

bool CGXControl::IsBlackWhite() const
{
    CGXGridParam* param = m_pGrid->GetParam();
    CGXProperties* properties = param ? param->GetProperties() : nullptr;
    return m_pGrid->IsPrinting() && properties && properties->m_bBlackWhite;
}

void CGXControl::DrawBackground(DrawingContext& dc, const GXRect& rect, const CGXStyle& style, bool erase)
{
    CGXGridParam* param = m_pGrid->GetParam();
    const bool blackWhite = IsBlackWhite();
    if (erase || (param && !param->m_bOldDrawing && m_pGrid->GetDrawBackground())) {
        const CGXBrush& brush = style.GetInterior();
        if (brush.GetStyle() == 1)
            GXPatBlt(dc, GXToRect(rect), blackWhite ? 0xFFFFFF : brush.GetBkColor());
        else if (blackWhite)
            GXPatBlt(dc, GXToRect(rect), 0xFFFFFF);
        else
            m_pGrid->FillBrushRect(dc, rect, brush);
    }
    Draw3dFrame(dc, rect, style);
}

void CGXControl::Draw3dFrame(DrawingContext& dc, const GXRect& rect, const CGXStyle& style)
{
    if (IsBlackWhite())
        return;
    const unsigned kind = style.Includes(GX_DRAW3DFRAME) ? style.GetDraw3dFrame() : 0;
    if (kind != 1 && kind != 2)
        return;
    GXRect r = m_pGrid->SubtractBorders(rect, style, true);
    r.left -= 1;
    r.top -= 1;
    r.right += 1;
    r.bottom += 1;
    const std::uint32_t hilite = GXGetSysColor(20);
    GXDraw3dRectEx(dc, GXToRect(r), 1, kind == 1 ? hilite : 0, kind == 1 ? 0 : hilite);
}

bool CGXControl::GetCurrentText(std::string& text)
{
    if (m_pStyle && m_pStyle->Includes(GX_VALUE)) {
        text = m_pStyle->GetValue();
        return true;
    }
    if (m_bInit)
        return GetControlText(text, m_nRow, m_nCol, nullptr, GetCachedStyle());
    text.clear();
    return false;
}

void CGXControl::SetCurrentText(const std::string& text)
{
    if (m_bInit)
        m_pGrid->SetControlTextRowCol(m_nRow, m_nCol, text, GX_UPDATENOW, &GetCachedStyle());
}

bool CGXControl::GetValue(std::string& text)
{
    if (m_bInit && GetCachedStyle().Includes(GX_VALUE)) {
        text = GetCachedStyle().GetValue();
        return true;
    }
    return false;
}

void CGXControl::SetValue(const std::string& text)
{
    if (m_bInit) {
        GetCachedStyle();
        m_pStyle->SetValue(text);
    }
}

bool CGXControl::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string* value,
                                const CGXStyle& style)
{
    const bool formatted = style.Includes(GX_FORMAT) && style.GetFormat() != 0;
    if (value) {
        text = formatted ? GXGetDrawingAndFormatting()->FormatValue(style, value) : *value;
        return true;
    }
    if (!style.Includes(GX_VALUE)) {
        text.clear();
        return false;
    }
    text = formatted ? GXGetDrawingAndFormatting()->FormatValue(style, &style.GetValue()) : style.GetValue();
    return true;
}

bool CGXControl::SetControlText(ROWCOL row, ROWCOL col, const std::string& text, int flags,
                                const CGXStyle* style)
{
    std::unique_ptr<CGXStyle> own;
    if (!style) {
        own = std::make_unique<CGXStyle>();
        m_pGrid->ComposeStyleRowCol(row, col, own.get(), true);
        style = own.get();
    }
    CGXGridParam* param = m_pGrid->GetParam();
    if (param && param->m_bLockReadOnly && (m_pGrid->IsReadOnly() || style->GetReadOnly()))
        return false;
    std::string value = text;
    if (style->Includes(GX_MAXLENGTH) && style->GetMaxLength() != 0 && value.size() > style->GetMaxLength()) {
        std::size_t cut = style->GetMaxLength();
        // Never leave half a UTF-8 character behind.
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut;
        value.resize(cut);
    }
    const CGXStyle* previous = m_pGrid->GetPendingStyle();
    m_pGrid->SetPendingStyle(style);
    bool ok = false;
    try {
        ok = m_pGrid->SetValueRange(CGXRange(row, col, row, col), value, gxOverride, flags);
    } catch (...) {
        m_pGrid->SetPendingStyle(previous);
        throw;
    }
    m_pGrid->SetPendingStyle(previous);
    return ok;
}

bool CGXControl::StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                            const CGXStyle* composed)
{
    CGXGridParam* param = m_pGrid->GetParam();
    if (param && param->m_bLockReadOnly && (m_pGrid->IsReadOnly() || (composed && composed->GetReadOnly())))
        return false;
    const bool stored = m_pGrid->StoreStyleRowCol(row, col, style, modifyType, kind);
    if (stored && m_pGrid->IsCurrentCell(row, col)) {
        if (!IsInitCell(row, col) || modifyType == gxRemove) {
            Init(row, col);
        } else {
            const bool modified = GetModify();
            FreeStyle(true);
            SetModify(modified);
        }
    }
    return stored;
}

void CGXControl::Refresh()
{
    if (!m_bInit)
        return;
    Hide();
    GXRect rect = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    if (!rect.IsEmpty() && GridWnd())
        GridWnd()->Invalidate(&rect, true);
}

bool CGXControl::OnLButtonUp(unsigned flags, int x, int y)
{
    InitChildrenAtCell();
    bool handled = m_pFocusChild && m_pFocusChild->OnLButtonUp(flags, x, y);
    const GXRect rect = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)
        handled = m_pGrid->OnLButtonClickedRowCol(m_nRow, m_nCol, flags, x, y) || handled;
    return handled;
}

bool CGXControl::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    if (m_pFocusChild && m_pFocusChild->ProcessKeys(message, key, repeat, flags))
        return true;
    switch (message) {
    case GX_WM_KEYDOWN:
        return OnGridKeyDown(key, repeat, flags);
    case GX_WM_KEYUP:
        return OnGridKeyUp(key, repeat, flags);
    case GX_WM_SYSKEYDOWN:
        return OnGridSysKeyDown(key, repeat, flags);
    default:
        return false;
    }
}

bool CGXControl::ReplaceSel(const std::string& text)
{
    if (m_bInit && m_pGrid->IsCurrentCell(m_nRow, m_nCol))
        return m_pGrid->SetControlTextRowCol(m_nRow, m_nCol, text, GX_UPDATENOW, &GetCachedStyle());
    return false;
}

bool CGXControl::GetSelectedText(std::string& text)
{
    GetCurrentText(text);
    return false;
}

bool CGXControl::IsReadOnly()
{
    CGXGridParam* param = m_pGrid->GetParam();
    if (!param || !param->m_bLockReadOnly)
        return false;
    return m_pGrid->IsReadOnly() || (m_bInit && GetCachedStyle().GetReadOnly());
}

unsigned CGXStatic::TextFormat(const CGXStyle& style)
{
    unsigned format = 0;
    const unsigned h = style.GetHorizontalAlignment();
    if (h == 1)
        format |= platform::DT_CENTER;
    else if (h == 2)
        format |= platform::DT_RIGHT;
    format |= style.GetVerticalAlignment() & (platform::DT_VCENTER | platform::DT_BOTTOM);
    format |= style.GetWrapText() ? (platform::DT_WORDBREAK | platform::DT_NOPREFIX)
                                  : (platform::DT_SINGLELINE | platform::DT_NOPREFIX);
    return format;
}

namespace {
GXRect StaticTextRect(CGXGridCore* grid, const GXRect& rect, const CGXStyle& style)
{
    GXRect r = grid->SubtractBorders(rect, style, true);
    r.left += kTextMargin;
    r.right -= style.GetHorizontalAlignment() == 2 ? kTextMargin + 1 : kTextMargin / 2;
    return r;
}
} // namespace

void CGXStatic::Draw(DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
                     const CGXStyle*)
{
    DrawBackground(dc, rect, style, false);
    std::string text;
    CGXGridParam* param = m_pGrid->GetParam();
    if (param && (param->m_wControlValue & 2))
        text = m_pGrid->GetValueRowCol(row, col);
    else
        GetControlText(text, row, col, nullptr, style);
    if (text.empty() || rect.Width() < 2 || rect.Height() < 2)
        return;
    const platform::Font oldFont = dc.GetFont();
    m_pGrid->LoadFont(dc, style);
    const bool blackWhite = IsBlackWhite();
    const auto oldText = dc.SetTextColor(blackWhite ? 0 : GXColorToRGB(style.GetTextColor()));
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    const GXRect textRect = StaticTextRect(m_pGrid, rect, style);
    const platform::Rect clip = GXToRect(rect);
    GXGetDrawingAndFormatting()->DrawText(dc, text, GXToRect(textRect), TextFormat(style), &clip);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SelectFont(oldFont);
}

void CGXHeader::Draw(DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
                     const CGXStyle*)
{
    if (rect.left >= rect.right || rect.Width() <= 1 || rect.Height() <= 1)
        return;
    const platform::Font oldFont = dc.GetFont();
    m_pGrid->LoadFont(dc, style);
    const bool blackWhite = IsBlackWhite();
    DrawBackground(dc, rect, style, false);
    const GXRect inner = m_pGrid->SubtractBorders(rect, style, true);
    CGXGridParam* param = m_pGrid->GetParam();
    CGXProperties* properties = param ? param->GetProperties() : nullptr;
    if (!m_pGrid->IsPrinting() && (!style.Includes(GX_DRAW3DFRAME) || style.GetDraw3dFrame() == 0) &&
        properties && properties->m_b3dButtons)
        GXDraw3dRectEx(dc, {inner.left, inner.top, inner.right - 1, inner.bottom - 1}, 1, GXGetSysColor(20),
                       0);
    const auto oldText = dc.SetTextColor(blackWhite ? 0 : GXColorToRGB(style.GetTextColor()));
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    std::string text;
    GetControlText(text, row, col, nullptr, style);
    if (!text.empty()) {
        const platform::Rect clip = GXToRect(rect);
        GXGetDrawingAndFormatting()->DrawText(dc, text, GXToRect(StaticTextRect(m_pGrid, rect, style)),
                                              TextFormat(style), &clip);
    }
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SelectFont(oldFont);
}
