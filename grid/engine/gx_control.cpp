// The cell control base, the static text cell and the header cell.
#include "grid/engine/gx_control.h"

#include "grid/engine/gx_child.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <strings.h>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/engine/gx_dib.h"
#include "platform/drawing_context.h"
#include "platform/encoding.h"
#include "platform/messages.h"
#include "platform/system_metrics.h"

using platform::DrawingContext;

// Each record points at the one of its base class, so a walk from CGXHeader passes CGXStatic and
// ends after CGXControl, whose base is null. IsKindOfControlClass relies on this chain ending in
// null.
const CGXControlClass GXControlClassCGXControl{"CGXControl", nullptr};
const CGXControlClass GXControlClassCGXStatic{"CGXStatic", &GXControlClassCGXControl};
const CGXControlClass GXControlClassCGXHeader{"CGXHeader", &GXControlClassCGXStatic};

namespace {

// Calls into grid features that the core reaches through its front ends. Each answers as the
// core does without the feature.
// The floating-text queue and evaluation of a cell range.
void DelayFloatCells(CGXGridCore* grid, const CGXRange& range)
{
    grid->DelayFloatCells(range);
}
// The floating text of a cell evaluated at once; a span that changes is redrawn.
void EvalFloatCells(CGXGridCore* grid, const CGXRange& range)
{
    grid->EvalFloatCells(range, true, nullptr, false);
}
// The covered, merged or floated range that holds a cell.
bool GetCellRange(CGXGridCore* grid, ROWCOL row, ROWCOL col, CGXRange& range)
{
    return grid->GetCellRangeRowCol(row, col, range) != nullptr;
}
// The rectangle of a cell widened to the cells it covers.
GXRect CoveredRect(CGXGridCore* grid, ROWCOL row, ROWCOL col)
{
    return grid->CalcCoveredRectFromRowCol(row, col);
}
// The grid's copy and cut of cells (the clipboard feature).
bool CopyCells(CGXGridCore* grid, const CGXRangeList& cells)
{
    return grid->CopyCells(cells);
}
bool CutCells(CGXGridCore* grid, const CGXRangeList& cells, unsigned flags)
{
    return grid->CutCells(cells, flags);
}
bool ClearCells(CGXGridCore* grid, const CGXRangeList& cells)
{
    return grid->ClearCells(cells, false);
}
// The grid's mouse notifications of the middle and right buttons and of moves over a cell.
bool ButtonClickedRowCol(CGXGridCore* grid, int button, ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    // Button 0 is the left one, 1 the middle one and any other value the right one. ButtonDown,
    // ButtonUp and ButtonDblClk use the same numbering.
    return button == 0   ? grid->OnLButtonClickedRowCol(row, col, flags, x, y)
           : button == 1 ? grid->OnMButtonClickedRowCol(row, col, flags, x, y)
                         : grid->OnRButtonClickedRowCol(row, col, flags, x, y);
}
bool ButtonDblClkRowCol(CGXGridCore* grid, int button, ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    return button == 0   ? grid->OnLButtonDblClkRowCol(row, col, flags, x, y)
           : button == 1 ? grid->OnMButtonDblClkRowCol(row, col, flags, x, y)
                         : grid->OnRButtonDblClkRowCol(row, col, flags, x, y);
}
bool GridMouseMoveOver(CGXGridCore* grid, ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    return grid->OnMouseMoveOver(row, col, flags, x, y);
}
// Find and replace (operations 2 and 8), mark-edit-header (operation 1), size calculation
// (operation 0) and float cells (operation 4) of the grid's features.
bool FeatureFindText(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state, ROWCOL row,
                     ROWCOL col, bool current, bool select)
{
    return grid->FindTextInCell(control, state, row, col, current, select);
}
bool FeatureReplaceAll(CGXGridCore* grid, CGXControl* control, const CGXFindReplaceState& state, ROWCOL row,
                       ROWCOL col)
{
    return grid->m_pFindReplaceImp &&
           grid->m_pFindReplaceImp->ReplaceAllInCell(grid, control, state, row, col);
}
bool FeatureMarkHeaderState(CGXGridCore* grid, CGXControl* control, ROWCOL row, ROWCOL col)
{
    return grid->m_pMarkEditHeaderImp &&
           grid->m_pMarkEditHeaderImp->GetHeaderPressedState(grid, control, row, col);
}
platform::Size FeatureCalcSize(CGXGridCore* grid, CGXControl* control, DrawingContext& dc, ROWCOL row,
                               ROWCOL col, const CGXStyle& style, bool flag)
{
    // Without the feature the size is zero, the same answer as that of the base control's
    // CalcSize.
    if (!grid->m_pCalcSizeImp)
        return {0, 0};
    return grid->m_pCalcSizeImp->CalcSize(grid, control, dc, row, col, style, flag);
}
bool FeatureCanFloatCell(CGXGridCore* grid, CGXControl* control, ROWCOL row, ROWCOL col,
                         const CGXStyle& style, bool flag)
{
    return grid->m_pFloatCellsImp &&
           grid->m_pFloatCellsImp->CanStaticCellFloat(grid, control, row, col, style, flag);
}
// The grid's clipboard option: cutting cells of an active control's cell.
constexpr unsigned kCutOptionFlag = 0x10;

std::unique_ptr<CGXControlClipboard>& ClipboardSlot()
{
    // A local static is built at the first call, so the slot is ready even when another file's
    // static initialiser asks for it.
    static std::unique_ptr<CGXControlClipboard> clipboard;
    return clipboard;
}

// A pen that draws: included and not the null style.
bool HasBorder(const CGXStyle& style, int edge)
{
    return style.GetIncludeBorder(edge) && style.GetBorders(edge).GetStyle() != 5;
}

} // namespace

CGXControlClipboard* GXGetControlClipboard()
{
    // The pointer is borrowed: it stays valid until GXSetControlClipboard puts another object in
    // the slot. It is null until one is set, which is why Copy, CanPaste and Paste test it.
    return ClipboardSlot().get();
}

std::unique_ptr<CGXControlClipboard> GXSetControlClipboard(std::unique_ptr<CGXControlClipboard> clipboard)
{
    // The caller becomes the owner of the previous clipboard object and can set it again later;
    // dropping the result destroys it.
    return std::exchange(ClipboardSlot(), std::move(clipboard));
}

// Collects the bytes of a UTF-8 character that arrive one per call. False means that text is a
// complete single-byte character. True with an empty text means that more bytes are awaited, and
// true with a text means that the sequence has ended. For E2 82 AC the first two calls return true
// and an empty text, the third returns true and all three bytes. The state must be kept between
// the calls of one input stream.
bool GXGetDoubleByteChar(unsigned character, std::string& text, GXDoubleByteState& state)
{
    const auto byte = static_cast<unsigned char>(character & 0xFF);
    // The sequence length follows from the high bits of the lead byte: C3 >> 5 is 6, so 2 bytes;
    // E2 >> 4 is 14, so 3; F0 >> 3 is 30, so 4. Other bytes, a stray continuation byte among them,
    // count as 1 and pass straight through.
    auto expected = [](unsigned char lead) -> std::size_t {
        return (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    };
    if (!state.pending) {
        if (expected(byte) > 1) {
            state.pending = true;
            state.lead.assign(1, static_cast<char>(byte));
            text.clear();
            return true;
        }
        text.assign(1, static_cast<char>(byte));
        return false;
    }
    state.lead += static_cast<char>(byte);
    const bool continuation = (byte & 0xC0) == 0x80;
    // The sequence goes on only while continuation bytes arrive and the length is not reached. A
    // byte of another kind ends it early, and the held bytes then go out together with that byte.
    if (continuation && state.lead.size() < expected(static_cast<unsigned char>(state.lead[0]))) {
        text.clear();
        return true;
    }
    state.pending = false;
    text = std::move(state.lead);
    state.lead.clear();
    return true;
}

std::string GXCharacterText(unsigned ch, unsigned flags)
{
    std::string text;
    // Only a value flagged as a code point is encoded as UTF-8: E9 with the flag becomes the two
    // bytes C3 A9, without it the single byte E9. Below 80 both forms are the same byte.
    // Surrogates and values above 10FFFF have no UTF-8 form and fall back to their low byte.
    if (!(flags & GX_KEYDATA_CODEPOINT) || ch < 0x80 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        text.assign(1, static_cast<char>(ch & 0xFF));
    else
        platform::AppendUtf8(text, static_cast<char32_t>(ch));
    return text;
}

platform::Rect GXToRect(const GXRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

GXRect GXFromRect(const platform::Rect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

CGXControl::CGXControl(CGXGridCore* grid) : m_pGrid(grid) {}

CGXControl::~CGXControl() = default; // the children go with the list, the tip with its pointer

CGXGridWindow* CGXControl::GridWnd() const
{
    // A control or grid without a window gives null here, so the focus, drawing and invalidating
    // code tests the result before it uses it.
    return m_pGrid ? m_pGrid->GridWnd() : nullptr;
}

const CGXStyle& CGXControl::GetCachedStyle()
{
    // The style is cloned because SetValue writes into it, which must not alter the style the grid
    // looked up. The copy belongs to the control, and the returned reference is valid only until
    // FreeStyle. The cell position must be set first, since the lookup uses it.
    if (!m_pStyle)
        m_pStyle.reset(m_pGrid->LookupStyleRowCol(m_nRow, m_nCol).Clone());
    return *m_pStyle;
}

void CGXControl::FreeStyle(bool alsoGrid)
{
    // Dropping the copy makes the next GetCachedStyle look the cell up again. It also discards a
    // text that SetValue kept only in the copy.
    m_pStyle.reset();
    if (alsoGrid)
        m_pGrid->FreeCurrentCellStyle();
}

void CGXControl::AddExcludeRect(const GXRect& rect)
{
    m_pGrid->AddExcludeRect(rect);
}

GXRect CGXControl::ShownPartOfWindow(ROWCOL row, ROWCOL col, const GXRect& window)
{
    // Finds how much of a control's window may show when its cell has scrolled beneath the frozen
    // rows or columns. With 2 frozen rows and top row 10, rows 3 to 9 lie underneath, while rows 2
    // and 12 do not; if the column is not hidden either, the window comes back whole.
    const ROWCOL frozenRows = m_pGrid->GetFrozenRows(), frozenCols = m_pGrid->GetFrozenCols();
    const bool underRows = row > frozenRows && row < m_pGrid->GetTopRow();
    const bool underCols = col > frozenCols && col < m_pGrid->GetLeftCol();
    if (!underRows && !underCols)
        return window;
    const GXRect grid = m_pGrid->GetGridRect();
    GXRect part{std::max(window.left, grid.left), std::max(window.top, grid.top),
                std::min(window.right, grid.right), std::min(window.bottom, grid.bottom)};
    // The test is on the cell being outside the frozen rows, not on it being hidden by them, so a
    // cell that is hidden by the columns alone is still kept off the frozen rows. The columns
    // below work likewise.
    if (row > frozenRows)
        part.top = std::max(part.top, m_pGrid->CalcTopOfClientRow(frozenRows + 1));
    if (col > frozenCols)
        part.left = std::max(part.left, m_pGrid->CalcLeftOfClientCol(frozenCols + 1));
    if (part.IsEmpty())
        return GXRect{};
    return part;
}

platform::Font CGXControl::LoadFont(DrawingContext& dc, const CGXStyle& style)
{
    // The font that was selected before is returned, and the caller has to select it again when it
    // has finished drawing, as CGXHeader::Draw does.
    const platform::Font old = dc.GetFont();
    m_pGrid->LoadFont(dc, style);
    return old;
}

bool CGXControl::IsKindOf(const char* windowClass) const
{
    // Compares the characters of the names, not the pointers, and matches the window's own class
    // alone. Base classes are not searched, unlike in IsKindOfControlClass, and a control without
    // a window matches nothing.
    const char* own = HasWindow() ? GetWndRuntimeClass() : nullptr;
    return own && windowClass && std::string(own) == windowClass;
}

void CGXControl::NotifyGridKillFocus(GXWindowHandle newWindow)
{
    CGXGridWindow* wnd = GridWnd();
    // When the focus goes to the grid window itself the grid has not lost it, so nothing is passed
    // on. The same holds while the grid ignores focus changes, for instance during its own
    // switching of controls.
    if (!wnd || newWindow == wnd->GetHandle() || m_pGrid->IsIgnoringFocusChange())
        return;
    wnd->SendMessage(platform::WM_KILLFOCUS, reinterpret_cast<std::uintptr_t>(newWindow), 0);
}

bool CGXControl::IsKindOfControlClass(const CGXControlClass& record) const
{
    // A record also matches by name, so a second record of the same class at another address is
    // still recognised.
    for (const CGXControlClass* r = &GetControlClassRecord(); r; r = r->base)
        if (r == &record || std::string(r->name) == record.name)
            return true;
    return false;
}

void CGXControl::QueueCell()
{
    // The cell is only queued here, for its floating text to be worked out later. SetValue and
    // OnEndEditing also evaluate it at once, because their new text has to show immediately.
    DelayFloatCells(m_pGrid, CGXRange(m_nRow, m_nCol, m_nRow, m_nCol));
}

void CGXControl::Init(ROWCOL row, ROWCOL col)
{
    // The position and m_bInit come first because the later steps depend on them:
    // InitChildrenAtCell does nothing while m_bInit is false, and the styles are looked up by row
    // and column. The cached style of the former cell must go before anything asks for the new
    // one.
    m_nRow = row;
    m_nCol = col;
    m_bInit = true;
    SetActive(false);
    SetModify(false);
    FreeStyle(false);
    SetFocusChild(nullptr);
    InitChildrenAtCell();
    m_pGrid->OnInitCurrentCell(row, col);
    // Bit 0x04 starts editing as soon as the cell becomes current. OnStartEditing may refuse, and
    // the control then stays initialised but inactive.
    CGXGridParam* param = m_pGrid->GetParam();
    if (param && (param->m_wActivateCell & 0x04) && OnStartEditing())
        SetActive(true);
}

void CGXControl::Reset()
{
    // This test has to run before the flags are cleared below, or an edited cell would not be
    // queued for its floating text.
    if (m_bInit && (GetModify() || IsActive()))
        QueueCell();
    Hide();
    SetModify(false);
    SetActive(false);
    FreeStyle(true);
    // From here on the control serves no cell. The row and column keep their old values, so they
    // mean something only while m_bInit is true.
    m_bInit = false;
}

bool CGXControl::OnValidate()
{
    // Only a text that was really edited is checked here, first against the limits and then by
    // ValidateString. An empty text skips the limits but still reaches ValidateString. The grid's
    // own check at the end runs in each case that was not refused before.
    if (IsActive() && GetModify()) {
        std::string text;
        GetCurrentText(text);
        if (!text.empty()) {
            const CGXStyle& style = m_pGrid->LookupStyleRowCol(m_nRow, m_nCol);
            auto attr = [&](unsigned id) {
                return style.GetIncludeUserAttribute(id) ? style.GetUserAttribute(id).GetValue()
                                                         : std::string();
            };
            // The limits are texts in user attributes, and an absent or empty one sets no limit.
            // With minimum 1 and maximum 10 the text 12 is refused; a text that is no number reads
            // as 0 and is refused as well.
            const std::string minimum = attr(51011), maximum = attr(51012);
            const double value = std::atof(text.c_str());
            // The comparisons are negated so that a NaN, for which both would be false, counts as
            // outside the limits.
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
    // The cell is scrolled into view only once the grid has agreed. The control is not made active
    // here; that is left to the caller, as in Init.
    if (!m_bInit || !m_pGrid->OnStartEditing(m_nRow, m_nCol))
        return false;
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, true);
    return true;
}

bool CGXControl::OnModifyCell()
{
    // An unmodified control returns false without asking the grid, so its notification comes only
    // for real changes.
    return GetModify() && m_pGrid->OnModifyCell(m_nRow, m_nCol);
}

bool CGXControl::OnCancelEditing()
{
    if (!m_pGrid->OnCancelEditing(m_nRow, m_nCol))
        return false;
    QueueCell();
    return true;
}

void CGXControl::OnEndEditing()
{
    m_pGrid->OnEndEditing(m_nRow, m_nCol);
    EvalFloatCells(m_pGrid, CGXRange(m_nRow, m_nCol, m_nRow, m_nCol));
}

bool CGXControl::OnCanceledEditing()
{
    return m_pGrid->OnCanceledEditing(m_nRow, m_nCol);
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
    // A missing style is looked up for the cell, and a missing rectangle becomes that of the whole
    // covered range. A caller that already has either should pass it, which spares the lookup and
    // keeps the result in line with what is being drawn.
    if (!style)
        style = &m_pGrid->LookupStyleRowCol(row, col);
    GXRect r = m_pGrid->SubtractBorders(rect ? *rect : CoveredRect(m_pGrid, row, col), *style, true);
    CGXGridParam* param = m_pGrid->GetParam();
    CGXProperties* properties = param ? param->GetProperties() : nullptr;
    if (param && !param->m_bLinesAtRightBottom && properties) {
        const bool printing = m_pGrid->IsPrinting();
        const bool horizontal = printing ? properties->m_bPrintHorzLines : properties->m_bDisplayHorzLines;
        const bool vertical = printing ? properties->m_bPrintVertLines : properties->m_bDisplayVertLines;
        if (horizontal && col > m_pGrid->GetHeaderCols() && col == m_pGrid->GetFrozenCols() &&
            !HasBorder(*style, 1))
            r.right -= 1;
        if (vertical && row > m_pGrid->GetHeaderRows() && row == m_pGrid->GetFrozenRows() &&
            !HasBorder(*style, 3))
            r.bottom -= 1;
    }
    return r;
}

platform::Size CGXControl::AddBorders(platform::Size size, ROWCOL, ROWCOL, const CGXStyle& style)
{
    int width = size.cx, height = size.cy;
    m_pGrid->AddBorders(width, height, style);
    return {width, height};
}

platform::Size CGXControl::CalcSize(DrawingContext&, ROWCOL, ROWCOL, const CGXStyle&, const CGXStyle*, bool)
{
    return {0, 0};
}

bool CGXControl::CanFloatCell(ROWCOL, ROWCOL, const CGXStyle&, bool)
{
    return false;
}

bool CGXControl::CanMergeCell(ROWCOL, ROWCOL, const CGXStyle& style, int)
{
    // Only cells with a non-empty value may merge, so that blank cells do not run together.
    return style.Includes(GX_VALUE) && !style.GetValue().empty();
}

void CGXControl::DrawCurrentCellFrame(DrawingContext& dc, const GXRect& rect)
{
    CGXGridParam* param = m_pGrid->GetParam();
    if (!param || param->m_bHideCurrentCellFrame || (param->m_wActivateCell == 4 && HasWindow()))
        return;
    const unsigned mode = param->m_wCurrentCellFrameMode;
    const bool focus = GridWnd() && GridWnd()->HasFocus();
    // Mode 0 draws the frame whether or not the grid has the focus, mode 2 only while it has it,
    // and other modes draw none.
    if (mode != 0 && !(mode == 2 && focus))
        return;
    // The kind of frame is a text property compared word for word, final full stop included. An
    // empty or unknown text ends in the inverted frame of one pixel at the bottom.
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
    // In a rectangle no wider or higher than two frame widths the strips would meet or overlap, so
    // it is inverted as a whole. With w 2 this applies up to 4 pixels.
    if (r.Width() <= 2 * w || r.Height() <= 2 * w) {
        dc.InvertRect(r);
        return;
    }
    // The left and right strips take the full height, and the top and bottom ones stop w pixels
    // short of each side. The corners are thus inverted once; a second inversion would bring back
    // their old colours.
    dc.InvertRect({r.left, r.top, r.left + w, r.bottom});
    dc.InvertRect({r.right - w, r.top, r.right, r.bottom});
    dc.InvertRect({r.left + w, r.top, r.right - w, r.top + w});
    dc.InvertRect({r.left + w, r.bottom - w, r.right - w, r.bottom});
}

void CGXControl::Draw(DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
                      const CGXStyle*)
{
    // The base draws nothing of its own but its children. A derived control calls this after its
    // own drawing, as CGXHeader does, so that the children lie on top.
    DrawChildren(dc, rect, row, col, style);
}

void CGXControl::DrawChildren(DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                              const CGXStyle& style)
{
    if (GetCount() == 0)
        return;
    // One set of children serves each cell the control draws, so they are laid out for this cell
    // first and stay there afterwards. The base version of GetCellRect is named explicitly because
    // an override may take off more, as CGXStatic does with its text margins.
    OnInitChildren(row, col, CGXControl::GetCellRect(row, col, &rect, &style)); // the cell less its borders
    const bool focused =
        m_pGrid->IsCurrentCell(row, col) && !m_pGrid->IsPrinting() && GridWnd() && GridWnd()->HasFocus();
    for (int i = 0; i < GetCount(); ++i)
        if (CGXChild* child = GetChild(i))
            child->Draw(dc, focused);
}

int CGXControl::AddChild(CGXChild* child)
{
    // The list takes over the ownership, so the caller must not delete the child. The returned
    // index is the one GetChild takes.
    m_children.emplace_back(child);
    return static_cast<int>(m_children.size()) - 1;
}

CGXChild* CGXControl::GetChild(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_children.size()
               ? m_children[static_cast<std::size_t>(index)].get()
               : nullptr;
}

void CGXControl::InitChildrenAtCell()
{
    // Brings the children back to the control's own cell. Drawing or OnMouseMoveOver may have left
    // them laid out for another one, and the hit tests of the mouse handlers would then compare
    // against wrong places.
    if (GetCount() > 0 && m_bInit)
        OnInitChildren(m_nRow, m_nCol, CGXControl::GetCellRect(m_nRow, m_nCol));
}

void CGXControl::OnClickedButton(CGXChild*)
{
    m_pGrid->OnClickedButtonRowCol(m_nRow, m_nCol);
}

bool CGXControl::OnMouseMove(unsigned flags, int x, int y)
{
    InitChildrenAtCell();
    // Moves go to the child that took the last press, even when the pointer has left it, so that
    // it can follow a drag.
    CGXChild* focus = GetFocusChild();
    return focus && focus->OnMouseMove(flags, x, y);
}

bool CGXControl::OnLButtonDown(unsigned flags, int x, int y)
{
    return ButtonDown(0, flags, x, y);
}

bool CGXControl::OnLButtonDblClk(unsigned flags, int x, int y)
{
    return ButtonDblClk(0, flags, x, y);
}

void CGXControl::OnGridCancelMode()
{
    for (int i = 0; i < GetCount(); ++i)
        if (CGXChild* child = GetChild(i))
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
    // Without erase the interior is painted only when the grid draws backgrounds and the old
    // drawing mode is off. The 3D frame at the end does not depend on this.
    if (erase || (param && !param->m_bOldDrawing && m_pGrid->GetDrawBackground())) {
        const CGXBrush& brush = style.GetInterior();
        if (brush.GetStyle() == 1) {
            GXPatBlt(dc, GXToRect(rect), blackWhite ? 0xFFFFFF : brush.GetBkColor());
        } else if (blackWhite) {
            // A black-and-white print: a solid brush is white, a hatch or pattern black on white.
            CGXBrush copy = brush;
            // The brush belongs to the style, so the print colours are set in a copy and the cell
            // keeps its own.
            if (brush.GetStyle() == 0)
                copy = CGXBrush(0, 0xFFFFFF, 0);
            else
                copy.SetColor(0).SetBkColor(0xFFFFFF);
            m_pGrid->FillBrushRect(dc, rect, copy);
        } else {
            m_pGrid->FillBrushRect(dc, rect, brush);
        }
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
    // The frame lies one pixel outside the area that remains within the borders, which leaves the
    // text area untouched. Kind 1 passes the highlight colour first and black second, kind 2 the
    // reverse, and this turns a raised look into a sunken one.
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
    // A value in the cached style comes first because SetValue keeps there a text that the grid
    // has not stored yet. A control that serves no cell clears the text and returns false.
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
    // This writes through to the grid, while SetValue changes only the cached copy.
    if (m_bInit)
        m_pGrid->SetControlTextRowCol(m_nRow, m_nCol, text, GX_UPDATENOW, &GetCachedStyle());
}

bool CGXControl::GetValue(std::string& text)
{
    // Gives the raw value without formatting, unlike GetControlText. On failure the caller's text
    // is left as it was.
    if (m_bInit && GetCachedStyle().Includes(GX_VALUE)) {
        text = GetCachedStyle().GetValue();
        return true;
    }
    return false;
}

void CGXControl::SetValue(const std::string& text)
{
    if (m_bInit) {
        // Called for its effect of filling m_pStyle, which may still be null. The reference it
        // returns is const, so the value is written through the pointer.
        GetCachedStyle();
        m_pStyle->SetValue(text);
        QueueCell();
        EvalFloatCells(m_pGrid, CGXRange(m_nRow, m_nCol, m_nRow, m_nCol));
    }
}

bool CGXControl::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string* value,
                                const CGXStyle& style)
{
    // A raw value text is formatted as a text (value type 0); the style's own value by its type.
    const bool formatted = style.Includes(GX_FORMAT) && style.GetFormat() != 0;
    // A given value takes precedence over the style's own and makes the result true, even for an
    // empty text. Format 0 counts as no format, and the text then passes unchanged.
    if (value) {
        if (formatted)
            GXFormatText(text, style, value, 0);
        else
            text = *value;
        return true;
    }
    if (!style.Includes(GX_VALUE)) {
        text.clear();
        return false;
    }
    if (formatted)
        GXFormatText(text, style, &style.GetValue(), style.GetValueType());
    else
        text = style.GetValue();
    return true;
}

bool CGXControl::SetControlText(ROWCOL row, ROWCOL col, const std::string& text, int flags,
                                const CGXStyle* style)
{
    // Without a style of the caller's the cell's style is composed in one of the grid's, which goes
    // back to the grid afterwards.
    struct Recycled {
        // The destructor gives the style back on each early return below and also when an
        // exception passes through. A style of the caller's leaves this pointer null and is not
        // recycled.
        CGXGridCore* grid;
        CGXStyle* style = nullptr;
        ~Recycled()
        {
            if (style)
                grid->RecycleStyle(style);
        }
    } own{m_pGrid};
    if (!style) {
        own.style = m_pGrid->CreateStyle();
        m_pGrid->ComposeStyleRowCol(row, col, own.style, true);
        style = own.style;
    }
    // The control's own conversion turns the text into the stored value; a text it refuses leaves
    // the cell as it was.
    std::string value = text;
    // The conversion precedes the length check, so the maximum length applies to the value to be
    // stored and not to the text as typed.
    if (!ConvertControlTextToValue(value, row, col, style))
        return false;
    CGXGridParam* param = m_pGrid->GetParam();
    // The read-only marks of the grid and of the cell count only while m_bLockReadOnly is set.
    // Code that has to write into read-only cells can switch it off.
    if (param && param->m_bLockReadOnly && (m_pGrid->IsReadOnly() || style->GetReadOnly()))
        return false;
    if (style->Includes(GX_MAXLENGTH) && style->GetMaxLength() != 0 && value.size() > style->GetMaxLength()) {
        // The length is counted in bytes and 0 means no limit. For "café", which has 5 bytes, a
        // maximum of 4 would cut inside the last letter: byte 4 is a continuation byte, so cut
        // steps back to 3 and "caf" remains.
        std::size_t cut = style->GetMaxLength();
        // Never leave half a UTF-8 character behind.
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut;
        value.resize(cut);
    }
    // The grid can read the cell's style from here while it stores the value. The previous pointer
    // is put back on both ways out, so nested calls work and the grid does not keep a pointer to a
    // style that is about to be recycled.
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
        // A control that is not yet on this cell, or whose cell had attributes removed, starts
        // afresh with Init. Otherwise only the style is renewed, so an active editor keeps its
        // place.
        if (!IsInitCell(row, col) || modifyType == gxRemove) {
            Init(row, col);
        } else {
            FreeStyle(true); // the grid forgets its current-cell style and control as well
            m_nRow = row;
            m_nCol = col;
            // The flag is saved because a derived control's SetValue or Refresh may change it. A
            // full copy of a style leaves the cell unmodified, while other ways of storing keep
            // the state from before.
            const bool modified = GetModify();
            if (style && !style->Includes(GX_CONTROL) && style->Includes(GX_VALUE))
                SetValue(style->GetValue());
            Refresh();
            SetModify(modifyType == gxCopy ? false : modified);
        }
    }
    return stored;
}

bool CGXControl::TransferValueToStyle(ROWCOL row, ROWCOL col, CGXStyle& style)
{
    std::string value;
    // Only the current cell has a text in the control that may differ from the stored one; for
    // other cells the style stays as it is. The result is false in both cases.
    if (IsInitCell(row, col) && m_pGrid->IsCurrentCell(row, col) && GetValue(value))
        style.SetValue(value);
    return false;
}

namespace {
// The lines of a choice list (CR LF, CR or LF between them).
std::vector<std::string> ChoiceLines(const std::string& choices)
{
    std::vector<std::string> lines;
    std::string rest = choices, line;
    while (!rest.empty()) {
        // The call takes the first line off rest, and the loop depends on that, since it ends only
        // when rest is empty. An empty choice list gives no lines.
        GXExtractLine(rest, line);
        lines.push_back(line);
    }
    return lines;
}
} // namespace

bool CGXControl::GetChoiceListItem(std::string& text, const std::string& choices, int index)
{
    // Cleared before the checks, so a failed call leaves an empty text. Items count from 0: in a
    // list of A and B, index 1 gives B and index 2 fails.
    text.clear();
    if (index < 0)
        return false;
    const std::vector<std::string> lines = ChoiceLines(choices);
    if (static_cast<std::size_t>(index) >= lines.size())
        return false;
    text = lines[static_cast<std::size_t>(index)];
    return true;
}

int CGXControl::FindStringInChoiceList(std::string& text, const std::string& search,
                                       const std::string& choices, bool exact)
{
    if (search.empty())
        return -1;
    // An equal line wins over an earlier one that merely begins with the search text, so the first
    // prefix match is only remembered while the search goes on. With the lines "Apple pie" and
    // "Apple", searching "apple" gives 1 and "app" gives 0. Case is ignored, and an empty search
    // returns -1 without touching text.
    int prefix = -1;
    std::string prefixLine;
    const std::vector<std::string> lines = ChoiceLines(choices);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (strcasecmp(line.c_str(), search.c_str()) == 0) {
            text = line;
            return static_cast<int>(i);
        }
        if (!exact && prefix < 0 && line.size() >= search.size() &&
            strncasecmp(line.c_str(), search.c_str(), search.size()) == 0) {
            prefix = static_cast<int>(i);
            prefixLine = line;
        }
    }
    text = exact ? std::string() : prefixLine;
    return exact ? -1 : prefix;
}

void CGXControl::Refresh()
{
    if (!m_bInit)
        return;
    if (GetModify() || IsActive())
        QueueCell();
    // Read before Hide, which may alter the state. An active control can fill the whole covered
    // range, so that larger rectangle must be redrawn; otherwise the cell's own is enough.
    const bool active = IsActive();
    Hide();
    GXRect rect = active ? CoveredRect(m_pGrid, m_nRow, m_nCol) : m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    if (!rect.IsEmpty() && GridWnd())
        GridWnd()->Invalidate(&rect, true);
}

bool CGXControl::ButtonDown(int button, unsigned flags, int x, int y)
{
    InitChildrenAtCell();
    for (int i = 0; i < GetCount(); ++i)
        if (CGXChild* child = GetChild(i); child && child->HitTest(x, y)) {
            // The first child under the pointer becomes the focus child, which later receives the
            // moves and the release. Its answer is final, and children after it are not asked.
            SetFocusChild(child);
            return button == 0   ? child->OnLButtonDown(flags, x, y)
                   : button == 1 ? child->OnMButtonDown(flags, x, y)
                                 : child->OnRButtonDown(flags, x, y);
        }
    return false;
}

bool CGXControl::ButtonUp(int button, unsigned flags, int x, int y)
{
    InitChildrenAtCell();
    bool handled = false;
    // The release goes to the child that took the press, wherever the pointer is now, so a pressed
    // child is not left waiting after a drag.
    if (CGXChild* focus = GetFocusChild())
        handled = button == 0   ? focus->OnLButtonUp(flags, x, y)
                  : button == 1 ? focus->OnMButtonUp(flags, x, y)
                                : focus->OnRButtonUp(flags, x, y);
    const GXRect rect = GetCellRect(m_nRow, m_nCol);
    // A click is reported to the grid only when the button comes up inside the cell. The right and
    // bottom edges are exclusive: in a rectangle from 10 to 50 a release at 50 is outside. The
    // call stands before "|| handled" so that it is made even when a child has taken the release.
    if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)
        handled = ButtonClickedRowCol(m_pGrid, button, m_nRow, m_nCol, flags, x, y) || handled;
    return handled;
}

bool CGXControl::ButtonDblClk(int button, unsigned flags, int x, int y)
{
    InitChildrenAtCell();
    bool handled = false;
    for (int i = 0; i < GetCount(); ++i)
        if (CGXChild* child = GetChild(i); child && child->HitTest(x, y)) {
            SetFocusChild(child);
            handled = button == 0   ? child->OnLButtonDblClk(flags, x, y)
                      : button == 1 ? child->OnMButtonDblClk(flags, x, y)
                                    : child->OnRButtonDblClk(flags, x, y);
            // Unlike in ButtonDown, a child that declines lets the search go on to the next one
            // under the pointer. The grid is told of the double click in either case.
            if (handled)
                break;
        }
    return ButtonDblClkRowCol(m_pGrid, button, m_nRow, m_nCol, flags, x, y) || handled;
}

bool CGXControl::OnLButtonUp(unsigned flags, int x, int y)
{
    return ButtonUp(0, flags, x, y);
}
bool CGXControl::OnMButtonDown(unsigned flags, int x, int y)
{
    return ButtonDown(1, flags, x, y);
}
bool CGXControl::OnMButtonUp(unsigned flags, int x, int y)
{
    return ButtonUp(1, flags, x, y);
}
bool CGXControl::OnMButtonDblClk(unsigned flags, int x, int y)
{
    return ButtonDblClk(1, flags, x, y);
}
bool CGXControl::OnRButtonDown(unsigned flags, int x, int y)
{
    return ButtonDown(2, flags, x, y);
}
bool CGXControl::OnRButtonUp(unsigned flags, int x, int y)
{
    return ButtonUp(2, flags, x, y);
}
bool CGXControl::OnRButtonDblClk(unsigned flags, int x, int y)
{
    return ButtonDblClk(2, flags, x, y);
}

bool CGXControl::OnMouseMoveOver(ROWCOL row, ROWCOL col, unsigned flags, int x, int y)
{
    bool handled = false;
    if (GetCount() > 0) {
        // The cell under the pointer need not be the control's own, so the children are laid out
        // for the one given. InitChildrenAtCell moves them back before the next press or drag.
        OnInitChildren(row, col, GetCellRect(row, col));
        for (int i = 0; i < GetCount(); ++i)
            if (CGXChild* child = GetChild(i);
                child && child->HitTest(x, y) && child->OnMouseMoveOver(row, col, flags, x, y)) {
                handled = true;
                break;
            }
    }
    return GridMouseMoveOver(m_pGrid, row, col, flags, x, y) || handled;
}

bool CGXControl::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    // The focus child sees each message first, and the control handles only what it leaves.
    if (CGXChild* focus = GetFocusChild(); focus && focus->ProcessKeys(message, key, repeat, flags))
        return true;
    switch (message) {
    case GX_WM_KEYDOWN:
        return OnGridKeyDown(key, repeat, flags);
    case GX_WM_KEYUP:
        return OnGridKeyUp(key, repeat, flags);
    case GX_WM_CHAR: {
        // The flag has done its work once the character is turned into text, so it is removed
        // before the handler sees the flags.
        if (flags & GX_KEYDATA_CODEPOINT)
            return OnGridChar(GXCharacterText(key, flags), repeat, flags & ~GX_KEYDATA_CODEPOINT);
        std::string text;
        // An empty text here means an unfinished UTF-8 sequence. The byte then counts as handled,
        // and the handler is called once, with the whole character, when the last byte has come.
        if (GXGetDoubleByteChar(key, text, m_doubleByte))
            return text.empty() || OnGridDoubleByteChar(text, repeat, flags);
        return OnGridChar(text, repeat, flags);
    }
    case GX_WM_DEADCHAR:
        return OnGridDeadChar(key, repeat, flags);
    case GX_WM_SYSKEYDOWN:
        return OnGridSysKeyDown(key, repeat, flags);
    case GX_WM_SYSKEYUP:
        return OnGridSysKeyUp(key, repeat, flags);
    case GX_WM_SYSCHAR:
        return OnGridSysChar(std::string(1, static_cast<char>(key)), repeat, flags);
    case GX_WM_SYSDEADCHAR:
        return OnGridSysDeadChar(key, repeat, flags);
    default:
        return false;
    }
}

bool CGXControl::Copy()
{
    // While the cell is being edited the selected text is copied; otherwise the cell as a whole
    // goes through the grid's own copy, which takes a range.
    if (IsActive()) {
        std::string text;
        GetSelectedText(text);
        CGXControlClipboard* clipboard = GXGetControlClipboard();
        // The text goes on as CF_TEXT with its terminating zero; an empty text is not set.
        return !text.empty() && clipboard && clipboard->SetData("CF_TEXT", text + '\0');
    }
    if (m_bInit && m_pGrid->IsCurrentCell(m_nRow, m_nCol)) {
        CGXRangeList cells;
        cells.AddTail(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol));
        return CopyCells(m_pGrid, cells);
    }
    return false;
}

bool CGXControl::Cut()
{
    if (IsActive()) {
        const bool copied = Copy();
        // The selection is deleted only after it has reached the clipboard, so a failed copy loses
        // no text.
        if (copied)
            ReplaceSel(std::string());
        return copied;
    }
    if (m_bInit && m_pGrid->IsCurrentCell(m_nRow, m_nCol)) {
        CGXRangeList cells;
        cells.AddTail(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol));
        return CutCells(m_pGrid, cells, kCutOptionFlag);
    }
    return false;
}

bool CGXControl::Clear()
{
    // CanClear also makes sure that the control is initialised, which is why the current-cell test
    // below can use the row and column without checking m_bInit.
    if (!CanClear())
        return false;
    if (IsActive())
        return ReplaceSel(std::string());
    if (m_pGrid->IsCurrentCell(m_nRow, m_nCol)) {
        CGXRangeList cells;
        cells.AddTail(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol));
        return ClearCells(m_pGrid, cells);
    }
    return false;
}

bool CGXControl::CanCopy()
{
    return m_bInit;
}

bool CGXControl::IsClipboardDataAvailable()
{
    if (!m_bInit)
        return false;
    // What is tested is whether the cell may be changed, not what the clipboard holds. CanCut,
    // CanClear, CanPaste and Paste share this answer.
    const CGXStyle& style = GetCachedStyle();
    return !(style.Includes(GX_READONLY) && style.GetReadOnly());
}

bool CGXControl::CanCut()
{
    return IsClipboardDataAvailable();
}

bool CGXControl::CanClear()
{
    return IsClipboardDataAvailable();
}

namespace {
// The text of CF_TEXT, else CF_OEMTEXT, up to its first zero byte.
std::optional<std::string> ClipboardText(const CGXControlClipboard& clipboard)
{
    for (const char* format : {"CF_TEXT", "CF_OEMTEXT"})
        if (clipboard.IsFormatAvailable(format))
            if (std::optional<std::string> data = clipboard.GetData(format)) {
                // Copy stores a terminating zero with the text; without this cut it would be
                // pasted into the cell.
                const std::size_t zero = data->find('\0');
                if (zero != std::string::npos)
                    data->resize(zero);
                return data;
            }
    return std::nullopt;
}
} // namespace

bool CGXControl::CanPaste()
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    CGXGridParam* param = m_pGrid->GetParam();
    // When the clipboard holds grid styles and cells are selected, the control stands back and
    // leaves pasting to the grid. Paste makes the same checks, since it can be called without
    // CanPaste.
    if (!clipboard || (clipboard->HasGridStyles() && param && !param->m_selRects.IsEmpty()))
        return false;
    if (!m_bInit || !IsActive() || !IsClipboardDataAvailable())
        return false;
    return clipboard->IsFormatAvailable("CF_TEXT") || clipboard->IsFormatAvailable("CF_OEMTEXT");
}

bool CGXControl::Paste()
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    CGXGridParam* param = m_pGrid->GetParam();
    if (!clipboard || (clipboard->HasGridStyles() && param && !param->m_selRects.IsEmpty()))
        return false;
    if (!m_bInit || !IsActive() || !IsClipboardDataAvailable())
        return false;
    const std::optional<std::string> text = ClipboardText(*clipboard);
    if (!text)
        return false;
    // A text that ValidatePaste refuses is not inserted, but the command still counts as handled.
    if (ValidatePaste(*text))
        ReplaceSel(*text);
    return true;
}

bool CGXControl::FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current, bool select)
{
    return FeatureFindText(m_pGrid, this, state, row, col, current, select);
}

bool CGXControl::ReplaceSel(const std::string& text)
{
    // The base has no editor and so no selection: the whole text of the cell is replaced, and only
    // while the control is on the current cell.
    if (m_bInit && m_pGrid->IsCurrentCell(m_nRow, m_nCol))
        return m_pGrid->SetControlTextRowCol(m_nRow, m_nCol, text, GX_UPDATENOW, &GetCachedStyle());
    return false;
}

bool CGXControl::ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col)
{
    return FeatureReplaceAll(m_pGrid, this, state, row, col);
}

bool CGXControl::GetSelectedText(std::string& text)
{
    // Without an editor the whole current text stands for the selection. The result says that
    // nothing is really selected; Copy therefore looks at the text and not at the result.
    GetCurrentText(text);
    return false;
}

bool CGXControl::OnGridWndMsg(unsigned message)
{
    if ((message != GX_WM_HSCROLL && message != GX_WM_VSCROLL) || !IsActive())
        return false;
    ROWCOL row = 0, col = 0;
    CGXRange range;
    if (!m_pGrid->GetCurrentCell(row, col) || !GetCellRange(m_pGrid, row, col, range))
        return false;
    const ROWCOL frozenCols = m_pGrid->GetFrozenCols(), frozenRows = m_pGrid->GetFrozenRows();
    // A range that straddles the frozen edge is split by scrolling: one part stays and the other
    // moves. With 2 frozen columns this is true for columns 2 to 4 but not for 1 to 2 or 3 to 4.
    const bool acrossCols = range.left <= frozenCols && frozenCols < range.right;
    const bool acrossRows = range.top <= frozenRows && frozenRows < range.bottom;
    if (acrossCols || acrossRows) {
        // The edited text is stored before the control is made inactive and redrawn as a plain
        // cell. The result stays false, so the grid goes on to scroll.
        if (GetModify())
            Store();
        SetActive(false);
        Refresh();
    }
    return false;
}

void CGXControl::OnGridWinIniChange(const std::string& section)
{
    for (int i = 0; i < GetCount(); ++i)
        if (CGXChild* child = GetChild(i))
            child->OnGridWinIniChange(section);
}

void CGXControl::OnGridSysColorChange()
{
    for (int i = 0; i < GetCount(); ++i)
        if (CGXChild* child = GetChild(i))
            child->OnGridSysColorChange();
}

bool CGXControl::GetMarkHeaderState(ROWCOL row, ROWCOL col, const CGXStyle&)
{
    return FeatureMarkHeaderState(m_pGrid, this, row, col);
}

bool CGXControl::NeedsCellTip(ROWCOL row, ROWCOL col, const std::string& text)
{
    return m_pCellTip && m_pCellTip->NeedsCellTip(row, col, text);
}

int CGXControl::GetCellTipKind(ROWCOL row, ROWCOL col, const std::string& text)
{
    return m_pCellTip ? m_pCellTip->GetCellTipKind(row, col, text) : 0x7FFFFFFF;
}

void CGXControl::InitCellTip(CGXCellTipWnd* tip, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    if (m_pCellTip)
        m_pCellTip->InitCellTip(tip, row, col, style);
}

bool CGXControl::IsReadOnly()
{
    CGXGridParam* param = m_pGrid->GetParam();
    // As in SetControlText, read-only marks have no effect while the lock is off. Before Init only
    // the grid's own mark is considered, since there is no cell to ask about.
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
    // The vertical alignment uses the same bits as DT_VCENTER and DT_BOTTOM, so it is masked and
    // not translated; top is 0. A right-aligned, centred cell without wrapping gets DT_RIGHT,
    // DT_VCENTER, DT_SINGLELINE and DT_NOPREFIX, the last of which keeps an ampersand as a plain
    // character.
    format |= style.GetVerticalAlignment() & (platform::DT_VCENTER | platform::DT_BOTTOM);
    format |= style.GetWrapText() ? (platform::DT_WORDBREAK | platform::DT_NOPREFIX)
                                  : (platform::DT_SINGLELINE | platform::DT_NOPREFIX);
    return format;
}

int CGXStatic::TextMargin()
{
    // Half the frame width, but 2 when that half is below 3: a frame of 8 gives 4, of 6 gives 3,
    // and of 5 or less gives 2.
    const int half = platform::GetSystemMetrics(platform::SM_CXFRAME) / 2;
    return half >= 3 ? half : 2;
}

GXRect CGXStatic::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    if (!style)
        style = &m_pGrid->LookupStyleRowCol(row, col);
    GXRect r = CGXControl::GetCellRect(row, col, rect, style);
    const int m = TextMargin();
    // Right-aligned text needs its gap on the right, so there the full margin and one pixel more
    // are taken off. Other text gives up only half. With a margin of 4 the right edge moves by 5
    // or by 2.
    const bool right = style->Includes(GX_HORZALIGN) && style->GetHorizontalAlignment() == 2;
    r.left += m;
    r.right -= right ? m + 1 : m / 2;
    return r;
}

platform::Size CGXStatic::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    // Matches the most that GetCellRect takes off, m on the left and m + 1 on the right, so a size
    // computed for a text is wide enough for each alignment. The two methods must change together.
    size.cx += 2 * TextMargin() + 1;
    return CGXControl::AddBorders(size, row, col, style);
}

platform::Size CGXStatic::CalcSize(DrawingContext& dc, ROWCOL row, ROWCOL col, const CGXStyle& style,
                                   const CGXStyle*, bool flag)
{
    return FeatureCalcSize(m_pGrid, this, dc, row, col, style, flag);
}

bool CGXStatic::CanFloatCell(ROWCOL row, ROWCOL col, const CGXStyle& style, bool flag)
{
    return FeatureCanFloatCell(m_pGrid, this, row, col, style, flag);
}

void CGXStatic::Draw(DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
                     const CGXStyle* standard)
{
    GXGetDrawingAndFormatting()->DrawStatic(this, dc, rect, row, col, style, standard);
}

void CGXHeader::DrawCurrentCellFrame(DrawingContext& dc, const GXRect& rect)
{
    // A header shows the focus rectangle whatever frame the grid's properties name.
    dc.DrawFocusRect(GXToRect(rect));
}

void CGXHeader::Draw(DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col, const CGXStyle& style,
                     const CGXStyle* standard)
{
    if (rect.left >= rect.right || rect.Width() <= 1 || rect.Height() <= 1)
        return;
    const GXRect textRect = GetCellRect(row, col, &rect);
    const platform::Font oldFont = LoadFont(dc, style);
    const bool blackWhite = IsBlackWhite();
    const std::uint32_t textColor = blackWhite ? 0 : GXColorToRGB(style.GetTextColor());
    const bool pressed = GetMarkHeaderState(row, col, style);
    DrawBackground(dc, rect, style, false);
    const GXRect inner = m_pGrid->SubtractBorders(rect, style, true);
    CGXGridParam* param = m_pGrid->GetParam();
    CGXProperties* properties = param ? param->GetProperties() : nullptr;
    // A 3D frame of the style's own has already been drawn by DrawBackground, so the button edges
    // are left out then.
    const bool ownFrame = style.Includes(GX_DRAW3DFRAME) && style.GetDraw3dFrame() != 0;
    if (!ownFrame && properties && properties->m_b3dButtons) {
        if (!m_pGrid->IsPrinting()) {
            if (!pressed) {
                // On the inner rectangle's own last row and column, as the pressed look's lines.
                GXGetDrawingAndFormatting()->Draw3dRect(dc, inner.left, inner.top, inner.right - 1,
                                                        inner.bottom - 1, 1, GXGetSysColor(20), 0);
            } else {
                // A pressed header gets only a black line at the bottom and one at the right. The
                // bottom line stops one pixel short because the right line covers the corner.
                GXPatBltXY(dc, inner.left, inner.bottom - 1, inner.Width() - 1, 1, 0);
                GXPatBltXY(dc, inner.right - 1, inner.top, 1, inner.Height(), 0);
            }
        } else if ((row <= m_pGrid->GetHeaderRows() || col <= m_pGrid->GetHeaderCols()) &&
                   style.Includes(GX_BORDERS)) {
            // Printed headers get plain lines in place of the button look. A bottom (3) or right
            // (1) border that has the null pen is drawn with this pen if the matching print
            // property is on.
            const CGXPen pen(0, 1, 0);
            if (style.GetIncludeBorder(3) && style.GetBorders(3).GetStyle() == 5 &&
                properties->m_bPrintHorzLines)
                m_pGrid->DrawBorder(pen, rect, 3, dc);
            if (style.GetIncludeBorder(1) && style.GetBorders(1).GetStyle() == 5 &&
                properties->m_bPrintVertLines)
                m_pGrid->DrawBorder(pen, rect, 1, dc);
        }
    }
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    const auto oldText = dc.SetTextColor(textColor);
    std::string text;
    GetControlText(text, row, col, nullptr, style);
    // The text may name a bitmap of the pool, which is then drawn in its place. If the lookup
    // finds none, the text itself is drawn.
    if (GXDIBBlock bitmap = text.empty() ? GXDIBBlock() : GXGetDIBPool()->LookupDIB(text)) {
        GXDrawDIB(dc, bitmap, GXToRect(GetCellRect(row, col, &rect, &style)), 0,
                  style.GetHorizontalAlignment() | style.GetVerticalAlignment());
    } else if (!text.empty()) {
        // The clip is the whole cell and not the narrower text rectangle, so text may run into the
        // margins but not into the neighbouring cells.
        const platform::Rect clip = GXToRect(rect);
        const CGXFont* font = style.GetFontPtr();
        if (font && font->GetIncludeOrientation() && font->GetOrientation() != 0)
            GXGetDrawingAndFormatting()->DrawRotatedText(dc, text, GXToRect(textRect), TextFormat(style),
                                                         font->GetOrientation(), &clip);
        else
            GXGetDrawingAndFormatting()->DrawText(dc, text, GXToRect(textRect), TextFormat(style), &clip);
    }
    dc.SetTextColor(oldText);
    dc.SetBkMode(oldMode);
    // Draws the children over the finished header; the base version adds nothing else.
    CGXControl::Draw(dc, rect, row, col, style, standard);
    dc.SelectFont(oldFont);
}
