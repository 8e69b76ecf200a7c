/*
 * Draws and operates cells that show a group of radio buttons, one for each non-empty line of the
 * style's choice list, with the zero-based index of the selected one as the cell's value. The
 * gx_radio functions split the list, draw it and find the button under a point; drawing and hit
 * testing step through the items with the same distances, so a change to one needs the same change
 * in the other. CGXRadioButton writes a click or a space key straight to the grid.
 * CGXRadioButtonEx changes a cached style while it is active and writes the value in Store. Both
 * take the item count from their last drawing to wrap the selection.
 */
#include "grid/controls/gx_radio_button.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/dib.h"
#include "platform/drawing_context.h"

const CGXControlClass GXControlClassCGXRadioButton{"CGXRadioButton", &GXControlClassCGXControl};
const CGXControlClass GXControlClassCGXRadioButtonEx{"CGXRadioButtonEx", &GXControlClassCGXControl};

namespace gx_radio {

// Splits at runs of line breaks, so blank lines make no item and do not count in the indexes.
// "A\r\n\r\nB" gives A at 0 and B at 1.
std::vector<std::string> Items(const std::string& choices)
{
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < choices.size()) {
        const std::size_t end = choices.find_first_of("\r\n", i);
        const std::size_t stop = end == std::string::npos ? choices.size() : end;
        // Empty just when the list begins with a line break; later rounds start on a character
        // that is none.
        if (stop > i)
            items.push_back(choices.substr(i, stop - i));
        i = choices.find_first_not_of("\r\n", stop);
        if (i == std::string::npos)
            break;
    }
    return items;
}

// Empty text means no selection, -1. Other text is read by its leading number: "2x" gives 2, and
// text without a number gives 0, the first item.
int SelectedIndex(const std::string& value)
{
    if (value.empty())
        return -1;
    const long v = std::strtol(value.c_str(), nullptr, 10);
    // Read as it stands within an int: the value only ever compares with an item's index or steps by one.
    return v < INT32_MIN ? INT32_MIN : v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
}

int SelectedIndex(const CGXStyle& style)
{
    return style.Includes(GX_VALUE) ? SelectedIndex(style.GetValue()) : -1;
}

// Depends on the font selected in dc, so callers load the cell's font first. The minimum of 12 is
// the height of the plain circle.
int LineHeight(platform::DrawingContext& dc)
{
    const platform::TextMetrics tm = dc.GetTextMetrics();
    return std::max(12, tm.height + tm.externalLeading);
}

namespace {

// The width that a button takes in a horizontal row; its text starts 18 pixels in whatever this
// gives.
int ButtonWidth(platform::DrawingContext& dc)
{
    return std::max(12, dc.GetTextMetrics().maxCharWidth);
}

// The shared bitmap of the 3D buttons, loaded once.
const GXDIBBlock& SharedBitmap()
{
    // A static local is initialised once, on first use. A failed load is kept as well and is not
    // tried again.
    static const GXDIBBlock bitmap = [] {
        GXResourceName name;
        name.id = 20019;
        return GXLoadDIBResource(name);
    }();
    return bitmap;
}

// The rectangle is taken by value, so callers can pass one built in place although dc.DrawText may
// write to its own.
void DrawText(platform::DrawingContext& dc, const std::string& text, platform::Rect r)
{
    dc.DrawText(text, r, platform::DT_SINGLELINE);
}

} // namespace

void DrawRadioButton(platform::DrawingContext& dc, int left, int top, int right, int bottom, bool selected,
                     bool draw3d, const platform::DrawingContext* bitmapDC)
{
    (void)right;
    // Centres 12 pixels in the line, 3 pixels in from the left: a line from 0 to 20 puts the
    // button at y 4.
    const int y = top + (bottom - top - 12) / 2, x = left + 3;
    if (draw3d) {
        // The middle row of the shared bitmap: unselected at x 0, selected at x 14.
        if (bitmapDC)
            dc.BitBlt(x, y, 14, 13, *bitmapDC, selected ? 14 : 0, 13, platform::SRCCOPY);
        return;
    }
    const platform::Pen oldPen = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0));
    const platform::Brush oldBrush = dc.SelectBrush(platform::Brush::Solid(0xFFFFFF));
    dc.Ellipse(x, y, x + 12, y + 12);
    // The old pen is back before the inner dot is drawn, so the black outline belongs to the outer
    // circle alone.
    dc.SelectPen(oldPen);
    if (selected) {
        // The dot is 8 pixels wide, inset by 2 on each side of the 12 pixel circle.
        dc.SelectBrush(platform::Brush::Solid(0));
        dc.Ellipse(x + 2, y + 2, x + 10, y + 10);
    }
    dc.SelectBrush(oldBrush);
}

namespace {

// The shared bitmap selected into a memory context compatible with dc; null when it cannot be
// loaded or the context made.
std::unique_ptr<platform::DrawingContext> BitmapContext(platform::DrawingContext& dc)
{
    // The size of the memory context comes from the bitmap's own header; a missing bitmap or an
    // unreadable header ends in null.
    const GXDIBBlock& bitmap = SharedBitmap();
    const std::optional<platform::DibInfo> info =
        bitmap ? platform::ParseDib(bitmap->data(), bitmap->size()) : std::nullopt;
    if (!info || info->width <= 0 || info->height <= 0)
        return nullptr;
    std::unique_ptr<platform::DrawingContext> memory = dc.CreateCompatible(info->width, info->height);
    if (memory)
        GXDrawDIB(*memory, bitmap, platform::Rect{0, 0, info->width, info->height}, 0, 0);
    return memory;
}

} // namespace

// Draws the items below each other and answers how many the list holds, not how many fitted. The
// controls keep that number to step through the items, so hidden ones must count. In 3D mode it
// draws nothing and answers 0 when the bitmap cannot be had.
int DrawRadioButtons(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                     const std::string& value, const std::string& choices, bool draw3d)
{
    std::unique_ptr<platform::DrawingContext> bitmapDC;
    // The bitmap context is made once for the whole group and just for 3D drawing.
    if (draw3d && !(bitmapDC = BitmapContext(dc)))
        return 0;
    // Saved so that the clip to the cell can be undone; without the clip, long texts and the last
    // line could run into neighbouring cells.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(platform::Rect{left, top, right, bottom});
    const int h = LineHeight(dc), selected = SelectedIndex(value);
    const std::vector<std::string> items = Items(choices);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int lineTop = top + static_cast<int>(i) * h;
        // With lines of 16 from 0 to 40, the items at 0, 16 and 32 are drawn, the last one
        // clipped, and the one at 48 ends the loop.
        if (lineTop > bottom)
            break; // nothing more shows
        DrawRadioButton(dc, left, lineTop, right, lineTop + h, static_cast<int>(i) == selected, draw3d,
                        bitmapDC.get());
        DrawText(dc, items[i], platform::Rect{left + 18, lineTop, right, lineTop + h});
    }
    dc.RestoreDC(saved);
    return static_cast<int>(items.size());
}

// Draws the items side by side on one line. As in the vertical form, the answer is the full item
// count, or 0 when the 3D bitmap is missing.
int DrawRadioButtonsHorz(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                         const std::string& value, const std::string& choices, bool draw3d)
{
    std::unique_ptr<platform::DrawingContext> bitmapDC;
    if (draw3d && !(bitmapDC = BitmapContext(dc)))
        return 0;
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(platform::Rect{left, top, right, bottom});
    const int h = LineHeight(dc), wb = ButtonWidth(dc), selected = SelectedIndex(value);
    const std::vector<std::string> items = Items(choices);
    int cell = left;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (cell > right)
            break;
        DrawRadioButton(dc, cell, top, cell + wb, top + h, static_cast<int>(i) == selected, draw3d,
                        bitmapDC.get());
        const int width = dc.GetTextExtent(items[i]).cx;
        DrawText(dc, items[i], platform::Rect{cell + 18, top, cell + 18 + width, top + h});
        // The next button starts after 18 pixels for this one, its text and a gap of 2: a text 30
        // wide at 0 puts it at 50.
        cell = cell + 18 + width + 2;
    }
    dc.RestoreDC(saved);
    return static_cast<int>(items.size());
}

// Answers the index of the item whose button or text holds the point, or -1. The same font must be
// selected as for drawing, since the line height and the text widths come from it.
int HitTestRadioButtons(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                        const std::string& choices, platform::Point point)
{
    (void)bottom;
    const int x = point.x, y = point.y;
    const int h = LineHeight(dc);
    const std::vector<std::string> items = Items(choices);
    // Right and bottom edges are outside, so a point on the border of two lines belongs to the
    // lower one.
    auto inside = [&](const platform::Rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int lineTop = top + static_cast<int>(i) * h;
        // Lines run downwards, so once one starts below the point no later one can hold it.
        if (lineTop > y)
            break;
        // The button's area is the full 18 pixels left of the text over the whole line height,
        // larger than the circle itself.
        if (inside(platform::Rect{left, lineTop, left + 18, lineTop + h}))
            return static_cast<int>(i);
        platform::Rect text{left + 18, lineTop, right, lineTop + h};
        // DT_CALCRECT draws nothing and resizes the rectangle to the text, so a point to the right
        // of a short text does not hit.
        dc.DrawText(items[i], text, platform::DT_CALCRECT | platform::DT_SINGLELINE);
        if (inside(text))
            return static_cast<int>(i);
    }
    return -1;
}

// Follows the steps of DrawRadioButtonsHorz: the button's area is wb wide and the text's begins at
// 18. Where the two overlap or leave a space between them depends on the font.
int HitTestRadioButtonsHorz(platform::DrawingContext& dc, int left, int top, int right, int bottom,
                            const std::string& choices, platform::Point point)
{
    (void)right;
    (void)bottom;
    const int x = point.x, y = point.y;
    const int h = LineHeight(dc), wb = ButtonWidth(dc);
    const std::vector<std::string> items = Items(choices);
    auto inside = [&](const platform::Rect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    int cell = left;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items run to the right, so the search ends at the first one that starts beyond the
        // point.
        if (cell > x)
            break;
        const int width = dc.GetTextExtent(items[i]).cx;
        if (inside(platform::Rect{cell, top, cell + wb, top + h}) ||
            inside(platform::Rect{cell + 18, top, cell + 18 + width, top + h}))
            return static_cast<int>(i);
        cell = cell + 18 + width + 2;
    }
    return -1;
}

} // namespace gx_radio

namespace {

std::string Choices(const CGXStyle& style)
{
    return style.Includes(GX_CHOICELIST) ? style.GetChoiceList() : std::string();
}

// Only the exact text "1" means horizontal; a missing attribute or other text means vertical.
bool Horizontal(const CGXStyle& style)
{
    return style.GetIncludeUserAttribute(51057) && style.GetUserAttribute(51057).GetValue() == "1";
}

// Draws the buttons of a style into a cell; answers the item count.
int DrawCell(CGXControl& control, CGXGridCore& grid, platform::DrawingContext& dc, const GXRect& rect,
             const CGXStyle& style, bool horizontal, bool draw3d)
{
    // Loaded before the gx_radio calls, which take their line height and text widths from the
    // selected font.
    const platform::Font oldFont = control.LoadFont(dc, style);
    std::uint32_t back = style.GetInterior().GetColor(), text = style.GetTextColor();
    CGXGridParam* param = grid.GetParam();
    CGXProperties* properties = param ? param->GetProperties() : nullptr;
    // Printing without colours sets black text on white, whatever the style says. The parameter
    // object and its properties may both be null, in which case the style's colours stand.
    if (grid.IsPrinting() && properties && properties->m_bBlackWhite) {
        back = 0xFFFFFF;
        text = 0;
    }
    control.DrawBackground(dc, rect, style, false);
    const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
    const std::uint32_t oldBack = dc.SetBkColor(back);
    const std::uint32_t oldText = dc.SetTextColor(text);
    const std::string value = style.Includes(GX_VALUE) ? style.GetValue() : std::string();
    const platform::Rect r = GXToRect(rect);
    const int count = horizontal ? gx_radio::DrawRadioButtonsHorz(dc, r.left, r.top, r.right, r.bottom, value,
                                                                  Choices(style), draw3d)
                                 : gx_radio::DrawRadioButtons(dc, r.left, r.top, r.right, r.bottom, value,
                                                              Choices(style), draw3d);
    // The context is shared with other cells, so its settings are put back in the reverse order.
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
    dc.SetBkMode(oldMode);
    dc.SelectFont(oldFont);
    return count;
}

// The button of the bound cell under a point, -1 for none.
int HitOfBoundCell(CGXControl& control, CGXGridCore& grid, const CGXStyle& style, bool horizontal, int x,
                   int y)
{
    // Without a grid context nothing can be measured, and the answer is the same as for a miss.
    platform::DrawingContext* dc = grid.GetGridDC();
    if (!dc)
        return -1;
    const platform::Font oldFont = control.LoadFont(*dc, style);
    // For a covered block this is the rectangle of the whole block, so buttons beyond the first
    // cell's own area can be hit too.
    const GXRect cell = grid.CalcCoveredRectFromRowCol(control.Row(), control.Col());
    const platform::Rect content = GXToRect(control.GetCellRect(control.Row(), control.Col(), &cell));
    const platform::Point point{x, y};
    const int hit = horizontal
                        ? gx_radio::HitTestRadioButtonsHorz(*dc, content.left, content.top, content.right,
                                                            content.bottom, Choices(style), point)
                        : gx_radio::HitTestRadioButtons(*dc, content.left, content.top, content.right,
                                                        content.bottom, Choices(style), point);
    dc->SelectFont(oldFont);
    return hit;
}

// The grid's hit flag 0x40: the cell under the pointer (a covered block as its covering cell) is the
// one in which the left button went down.
bool OverPressedCell(CGXGridCore& grid, int x, int y)
{
    const ROWCOL r = grid.CalcClientRowFromPt(y), c = grid.CalcClientColFromPt(x);
    // The point lies outside the rows or columns, as after dragging out of the grid with the
    // button down.
    if (r == GX_INVALID || c == GX_INVALID)
        return false;
    // Positions past the last row or column are taken as the last one before the covered block is
    // looked up.
    ROWCOL row = std::min(grid.GetRow(r), grid.GetRowCount()),
           col = std::min(grid.GetCol(c), grid.GetColCount());
    CGXRange covered;
    if (grid.GetCoveredCellsRowCol(row, col, covered)) {
        row = covered.top;
        col = covered.left;
    }
    return row == grid.GetPressRow() && col == grid.GetPressCol();
}

std::string IndexText(int i)
{
    // The longest int, "-2147483648", needs 12 bytes with its end mark.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", i);
    return buffer;
}

// Texts 30 and 40 wide with lines of 16 give, before the borders, 110 by 20 side by side (48 + 58
// + 4) and 62 by 36 below each other (40 + 22, 2 * 16 + 4).
platform::Size SizeOf(CGXControl& control, platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                      const CGXStyle& style, bool horizontal)
{
    const platform::Font oldFont = control.LoadFont(dc, style);
    const int h = gx_radio::LineHeight(dc);
    const std::vector<std::string> items = gx_radio::Items(Choices(style));
    platform::Size size{};
    if (horizontal) {
        int width = 0;
        for (const std::string& item : items)
            width += dc.GetTextExtent(item).cx + 18;
        size = platform::Size{width + 4, h + 4};
    } else {
        int width = 0;
        for (const std::string& item : items)
            width = std::max(width, dc.GetTextExtent(item).cx);
        size = platform::Size{width + 22, h * static_cast<int>(items.size()) + 4};
    }
    dc.SelectFont(oldFont);
    return control.AddBorders(size, row, col, style);
}

} // namespace

platform::Size CGXRadioButton::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                        const CGXStyle& style, const CGXStyle*, bool)
{
    return SizeOf(*this, dc, row, col, style, false);
}

void CGXRadioButton::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                          const CGXStyle& style, const CGXStyle* standard)
{
    // ProcessKeys wraps at this count, so until a first drawing the space key has no true number
    // of items to work with.
    m_nCount = DrawCell(*this, *m_pGrid, dc, rect, style, false, m_bDraw3d);
    CGXControl::Draw(dc, rect, row, col, style, standard);
}

// Writes the index to the grid at once, but just for a different button and when OnStartEditing
// agrees. A read-only cell answers false without reaching the base class.
bool CGXRadioButton::OnLButtonUp(unsigned flags, int x, int y)
{
    if (m_bInit && OverPressedCell(*m_pGrid, x, y)) {
        const CGXStyle& style = m_pGrid->LookupStyleRowCol(m_nRow, m_nCol);
        if (IsReadOnly())
            return false;
        const int selected = gx_radio::SelectedIndex(style);
        const int hit = HitOfBoundCell(*this, *m_pGrid, style, false, x, y);
        if (hit != -1 && hit != selected && OnStartEditing())
            m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), IndexText(hit), 0, 0,
                                   GX_UPDATENOW);
        // Reported for a click on the button already selected as well, and also when editing was
        // refused.
        if (hit != -1)
            OnClickedButton(nullptr);
    }
    CGXControl::OnLButtonUp(flags, x, y);
    return true;
}

// The base class sees the key first. A space then moves the selection on by one and wraps: with
// three items, none goes to 0, 0 to 1 and 2 back to 0.
bool CGXRadioButton::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    if (CGXControl::ProcessKeys(message, key, repeat, flags))
        return true;
    if (message != GX_WM_CHAR || key != ' ' || !m_bInit)
        return false;
    const CGXStyle& style = m_pGrid->LookupStyleRowCol(m_nRow, m_nCol);
    if (IsReadOnly())
        return false;
    const int selected = gx_radio::SelectedIndex(style);
    // SelectedIndex can answer the largest int, to which adding 1 would overflow; that case starts
    // again at 0, as does a count of 0.
    const int next = selected < 0x7FFFFFFF && selected + 1 < m_nCount ? selected + 1 : 0;
    m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), IndexText(next), 0, 0, GX_UPDATENOW);
    return true;
}

// --- with active state ---

void CGXRadioButtonEx::AddUserAttributes(CGXStylesMap& map)
{
    // The attribute is described by a style of its own that offers the two directions; Horizontal
    // stands at index 1, the text that Horizontal() tests for.
    CGXStyle style;
    style.SetControl(52532).SetChoiceList("Vertical\nHorizontal");
    map.AddUserAttribute(51057, &style);
}

void CGXRadioButtonEx::SetActive(bool active)
{
    // Going active fetches the style anew, so that editing starts from the cell's present value. A
    // repeated call while active must not do so, or it would throw away the choice not yet stored.
    if (active && !m_bActive) {
        FreeStyle(true);
        GetCachedStyle();
    }
    m_bActive = active;
}

void CGXRadioButtonEx::Init(ROWCOL row, ROWCOL col)
{
    CGXControl::Init(row, col);
    // The cached style is fetched after the base class has bound the cell, and the new cell starts
    // out unmodified.
    GetCachedStyle();
    m_bModified = false;
}

// Writes the pending choice to the grid and ends the active state. With nothing modified there is
// nothing to write, and that counts as success.
bool CGXRadioButtonEx::Store()
{
    if (m_pStyle && m_bModified) {
        // Copied out first, because the cached style is released before the grid is called. The
        // flags are cleared by then too, so a drawing set off by the grid uses the grid's own
        // style.
        const std::string value = m_pStyle->GetValue();
        SetActive(false);
        FreeStyle(true);
        m_bModified = false;
        return m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), value, 0, 0, GX_INVALIDATE);
    }
    return true;
}

platform::Size CGXRadioButtonEx::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                          const CGXStyle& style, const CGXStyle*, bool)
{
    return SizeOf(*this, dc, row, col, style, true);
}

void CGXRadioButtonEx::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                            const CGXStyle& style, const CGXStyle* standard)
{
    CGXStyle shown = style;
    // The bound cell shows its cached style while active, so a choice appears before it is stored.
    // Other cells drawn by this same control keep the style passed in.
    if (IsInitCell(row, col) && m_bActive && m_pStyle)
        shown = *m_pStyle;
    m_nCount = DrawCell(*this, *m_pGrid, dc, rect, shown, Horizontal(shown), m_bDraw3d);
    CGXControl::Draw(dc, rect, row, col, shown, standard);
}

// Puts a new value into the cached style alone; the grid's data stays as it was until Store. The
// value is set before the redraw because Draw reads it from that style.
void CGXRadioButtonEx::Changed(const std::string& value)
{
    if (!m_pStyle)
        return;
    m_pStyle->SetValue(value);
    m_pGrid->RedrawRowCol(m_nRow, m_nCol, m_nRow, m_nCol, GX_UPDATENOW, true);
    m_bModified = true;
    OnModifyCell();
}

bool CGXRadioButtonEx::OnLButtonUp(unsigned flags, int x, int y)
{
    if (m_bInit && OverPressedCell(*m_pGrid, x, y)) {
        // While inactive the cached style may be out of date, so it is fetched again before the
        // choices are measured. While active it holds the pending choice and must be kept.
        if (!m_bActive) {
            FreeStyle(true);
            GetCachedStyle();
        }
        if (IsReadOnly())
            return false;
        // A copy, not a reference: SetActive below replaces the cached style, and the old
        // selection is still compared after that.
        const CGXStyle style = GetCachedStyle();
        const int hit = HitOfBoundCell(*this, *m_pGrid, style, Horizontal(style), x, y);
        if (hit != -1) {
            // A click on the selected button also makes the cell active, without changing it. If
            // OnStartEditing refuses, the cell stays inactive and its value is left alone.
            if (!m_bActive && OnStartEditing())
                SetActive(true);
            if (m_bActive && hit != gx_radio::SelectedIndex(style))
                Changed(IndexText(hit));
            OnClickedButton(nullptr);
        }
    }
    CGXControl::OnLButtonUp(flags, x, y);
    return true;
}

bool CGXRadioButtonEx::ProcessKeys(unsigned message, unsigned key, unsigned repeat, unsigned flags)
{
    if (CGXControl::ProcessKeys(message, key, repeat, flags))
        return true;
    if (message == GX_WM_CHAR && key == ' ' && m_bInit) {
        // The first space both starts editing and moves the selection; if editing is refused the
        // key is left unhandled.
        if (!m_bActive) {
            if (!OnStartEditing())
                return false;
            SetActive(true);
        }
        if (IsReadOnly())
            return false;
        const int selected = gx_radio::SelectedIndex(GetCachedStyle());
        // Steps and wraps as in CGXRadioButton, but from the cached value, so repeated spaces
        // build on the choice not yet stored.
        Changed(IndexText(selected < 0x7FFFFFFF && selected + 1 < m_nCount ? selected + 1 : 0));
        return true;
    }
    if (message == GX_WM_KEYDOWN && key == 46 && m_bActive) { // Delete: the grid's handling follows
        // An empty value reads as index -1, so no button is shown selected.
        Changed(std::string());
        return false;
    }
    return false;
}
