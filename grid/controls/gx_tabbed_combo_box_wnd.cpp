/*
 * Shows and edits a grid cell whose choices are tab-separated records in a combo window, storing a
 * record's key field while displaying its text field. Init reads the column attributes, fills the
 * window with entries and selects the one for the stored key; typing completes against those
 * entries, and GetValue turns the text back into a key. With a text column above 0, an entry
 * carries a copy of its text field in front, so its first field is the shown text and key lookup
 * and painting allow for the shift. Display text, text conversion and sizing work from a passed
 * style instead, without the window.
 */
#include "grid/controls/gx_tabbed_combo_box_wnd.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

#include "grid/controls/gx_tab_list_fields.h"
#include "grid/controls/gx_tabbed_combo_box.h"
#include "grid/engine/gx_child.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_edit_box.h"
#include "grid/engine/gx_drop_down_list.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_properties.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/drawing_context.h"
#include "platform/gdi.h"
#include "platform/messages.h"
#include "platform/sys_colors.h"
#include "platform/system_metrics.h"

const CGXControlClass GXControlClassCGXTabbedComboBoxWnd{"CGXTabbedComboBoxWnd",
                                                         &GXControlClassCGXComboBoxWnd};

namespace {

using namespace gxtablist;

constexpr unsigned VK_ESCAPE = 27;
// System colour indices, passed to GetSysColor for the back and the text of a selected record.
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;

// An entry without a tab comes back whole, because find then gives npos and substr runs to the
// end.
std::string FirstField(const std::string& entry)
{
    return entry.substr(0, entry.find('\t'));
}

// The line of a style's choice list whose field equals (or, not exact, begins with, case ignored)
// the text; the title line skipped when the style has titles.
bool FindRecord(const CGXStyle& style, int column, const std::string& text, bool exact, std::string& line)
{
    if (!style.Includes(GX_CHOICELIST))
        return false;
    const bool titles = Number(style, 51031) != 0;
    // A copy, because GXExtractLine takes lines off the front until nothing is left.
    std::string rest = style.GetChoiceList(), current;
    for (bool first = true; !rest.empty(); first = false) {
        GXExtractLine(rest, current);
        // The continue still runs the loop's step, which clears first, so just one line is skipped
        // as titles.
        if (first && titles)
            continue;
        const std::string field = Field(current, column);
        // The first matching line wins, so a later record with the same field is not reached.
        if (exact ? field == text : StartsWithNoCase(field, text)) {
            line = current;
            return true;
        }
    }
    return false;
}

} // namespace

CGXTabbedComboBoxWnd::CGXTabbedComboBoxWnd(CGXGridCore* grid) : CGXComboBoxWnd(grid)
{
    // A click in the cell then does not open the list: OnLButtonUp returns early and opening is
    // left to OnClickedButton.
    m_bDropOnClick = false;
}

bool CGXTabbedComboBoxWnd::CreateComboWindow(std::uint32_t style, unsigned id)
{
    // Owner-drawn records with their strings kept: find and replace still look into them.
    const bool made = CGXComboBoxWnd::CreateComboWindow(
        style | platform::WS_VSCROLL | platform::CBS_NOINTEGRALHEIGHT | platform::CBS_HASSTRINGS |
            platform::CBS_OWNERDRAWVARIABLE,
        id);
    m_bPlainStrings = true;
    return made;
}

void CGXTabbedComboBoxWnd::SetReadOnly(bool readOnly)
{
    if (CGXComboWindow* combo = GetComboWindow())
        combo->SetReadOnly(readOnly);
}

// Each member is assigned even when its attribute is absent, so nothing carries over from the cell
// shown before. Without attributes the columns are all shown, the widths text is empty and the
// sort column is -1, which leaves the records in list order.
void CGXTabbedComboBoxWnd::ReadAttributes(const CGXStyle& style)
{
    m_nKeyCol = Number(style, 51028);
    m_nTextCol = Number(style, 51029);
    m_bShowAllCols = !Has(style, 51030) || Number(style, 51030) != 0;
    m_bTitles = Number(style, 51031) != 0;
    m_sColWidths = Has(style, 51032) ? style.GetUserAttribute(51032).GetValue() : std::string();
    m_nSortCol = Has(style, 51033) ? Number(style, 51033) : -1;
}

// Gives the records in window order, with the title line still first when there is one. Fill and
// SetValue both take their lines from here, which is what keeps a line's position and its entry
// index in step. Sorting works on a local copy and leaves the style's list alone.
std::vector<std::string> CGXTabbedComboBoxWnd::Records(const CGXStyle& style) const
{
    std::string choices = style.GetChoiceList();
    if (!choices.empty() && m_nSortCol >= 0)
        GXSortChoiceList(choices, m_nSortCol, m_bTitles);
    std::vector<std::string> lines;
    std::string line;
    while (!choices.empty()) {
        GXExtractLine(choices, line);
        lines.push_back(line);
    }
    return lines;
}

// Rebuilds entries, column widths, tab stops and titles together. The old column data is cleared
// ahead of the early returns, so a cell without a list does not keep the columns of the previous
// one. ReadAttributes must have run first, since the sort, text and title settings are used here.
void CGXTabbedComboBoxWnd::Fill(const CGXStyle& style)
{
    CGXComboWindow* combo = GetComboWindow();
    m_tabStops.clear();
    m_nTotalWidth = 0;
    m_sTitles.clear();
    if (!combo)
        return;
    combo->ResetContent();
    if (!m_bFillWithChoiceList || !style.Includes(GX_CHOICELIST))
        return;
    combo->SetCellFont(style.GetFont(), m_pGrid->GetZoom());
    GXTextMetrics tm;
    // Average character width for the estimate below; 7 stands in when there is no grid window or
    // its metrics cannot be had.
    const int charWidth =
        GridWnd() && GridWnd()->GetFontMetrics(style.GetFont(), m_pGrid->GetZoom(), tm) ? tm.aveCharWidth : 7;
    // -1 stays for a column that no record reaches, which tells it from a column of empty fields.
    std::vector<int> measured(kMaxColumns, -1);
    int titleBitmap = 0; // the tallest title bitmap
    const std::vector<std::string> lines = Records(style);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::size_t start = 0;
        // Fields past kMaxColumns are not measured and get no tab stop.
        for (int i = 0; i < kMaxColumns; ++i) {
            const std::size_t tab = line.find('\t', start);
            const std::string field = line.substr(
                start, std::min(kFieldBytes, (tab == std::string::npos ? line.size() : tab) - start));
            int w = combo->TextWidth(field);
            // A negative width means the window could not measure the text, so it is estimated
            // from the byte count: 5 bytes at 7 give 35.
            if (w < 0)
                w = static_cast<int>(field.size()) * charWidth;
            int bw = 0, bh = 0;
            if (GXLookupDIBSize(field, bw, bh)) { // a bitmap field is as wide as its bitmap
                w = bw;
                if (n == 0 && m_bTitles)
                    titleBitmap = std::max(titleBitmap, bh);
            }
            // The title line is measured like the records, so a column is also wide enough for its
            // title.
            measured[static_cast<std::size_t>(i)] = std::max(measured[static_cast<std::size_t>(i)], w);
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (n == 0 && m_bTitles)
            m_sTitles = line;
        else
            combo->AddString(m_nTextCol > 0 ? Field(line, m_nTextCol) + "\t" + line : line);
    }
    const std::vector<int> widths =
        CGXTabbedComboBox::ColumnWidths(measured, m_sColWidths, m_bShowAllCols, m_nTextCol);
    // Stops are running sums, the right edges of the columns. Widths 54, 84 and 34 give stops 54
    // and 138 and a total of 172; the last column gets no stop, as it runs to the edge of the
    // item.
    for (std::size_t i = 0; i < widths.size(); ++i) {
        m_nTotalWidth += widths[i];
        if (i + 1 < widths.size())
            m_tabStops.push_back(m_nTotalWidth);
    }
    // Room for the vertical scroll bar, so that it does not take its width from the last column.
    m_nTotalWidth += platform::GetSystemMetrics(platform::SM_CXVSCROLL);
    GXDropDownColumns columns;
    columns.showAll = m_bShowAllCols;
    // Tells the list that entries begin with the copied text field, under the same condition that
    // put it there.
    columns.skipFirstField = m_nTextCol > 0;
    columns.tabStops = m_tabStops;
    columns.separatorColor = m_rgbSeparator;
    columns.titles = m_bTitles;
    columns.titleLine = m_sTitles;
    // The header grows to its tallest title bitmap, and 4 more.
    columns.headerHeight = titleBitmap > 0 ? titleBitmap + 4 : 0;
    combo->SetColumns(columns);
    combo->SetListWidth(m_nTotalWidth);
}

void CGXTabbedComboBoxWnd::Init(ROWCOL row, ROWCOL col)
{
    const bool fill = m_bFillWithChoiceList;
    m_bFillWithChoiceList = false; // the records are filled here, not line by line
    CGXComboBoxWnd::Init(row, col);
    // Restored before Fill, which adds no entries while the flag is false.
    m_bFillWithChoiceList = fill;
    const CGXStyle& style = GetCachedStyle();
    // The order matters: Fill needs the attributes, and SetValue selects among the entries Fill
    // has added.
    ReadAttributes(style);
    Fill(style);
    SetValue(style.GetValue());
    // Loading the stored value is not an edit; OnValidate and StoreStyle both depend on this flag.
    SetModify(false);
    SetReadOnly(IsReadOnly());
}

void CGXTabbedComboBoxWnd::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                                const CGXStyle& style, const CGXStyle* standard)
{
    // The live window is used just for the current cell while it is active and on screen. Printing
    // and the other cells take the static path.
    if (!(IsInitCell(row, col) && IsActive() && !m_pGrid->IsPrinting() && GetComboWindow())) {
        // Other cells show their text (or the bitmap it names), not an owner-drawn item.
        CGXStatic::Draw(dc, rect, row, col, style, standard);
        DrawChildren(dc, rect, row, col, style);
        return;
    }
    // Set by OnClickedButton and good for one drawing; it clears itself here.
    if (m_bSkipOneDrawing) {
        m_bSkipOneDrawing = false;
        return;
    }
    // The active cell's list shows its records in the cell's colours (black on white where the
    // grid draws in black and white).
    const bool blackWhite = IsBlackWhite();
    m_rgbItemText = blackWhite ? 0 : style.GetTextColor();
    m_rgbItemBack = blackWhite ? 0xFFFFFF : style.GetInterior().GetColor();
    GetComboWindow()->SetItemColors(m_rgbItemText, m_rgbItemBack);
    CGXComboBoxWnd::Draw(dc, rect, row, col, style, standard);
}

// Right and bottom stay put, so the window grows by a pixel on each side moved: a cell at left
// 100, top 40 gives 99 and 39 with both kinds of line on. Printing and display have their own line
// settings.
GXRect CGXTabbedComboBoxWnd::GetComboWindowRect(const GXRect& content)
{
    // The window covers the grid line above the cell and the one left of it where they are drawn.
    GXRect r = content;
    CGXGridParam* param = m_pGrid->GetParam();
    if (const CGXProperties* p = param ? param->GetProperties() : nullptr) {
        if (p->m_bPrinting ? p->m_bPrintHorzLines : p->m_bDisplayHorzLines)
            r.top -= 1;
        if (p->m_bPrinting ? p->m_bPrintVertLines : p->m_bDisplayVertLines)
            r.left -= 1;
    }
    return r;
}

// The copied text field moves the key one place to the right. With key column 0 and text column 1,
// the entry "Oslo, 7, Oslo, NO" has its key in field 1, "7".
std::string CGXTabbedComboBoxWnd::KeyOfEntry(const std::string& entry) const
{
    return Field(entry, m_nKeyCol + (m_nTextCol > 0 ? 1 : 0));
}

// Selects the entry whose key field equals the key exactly. A key not in the list, or a control
// not yet initialised, gives index -1, which clears the selection and the edit text.
void CGXTabbedComboBoxWnd::SetValue(const std::string& key)
{
    CGXComboWindow* combo = GetComboWindow();
    if (!combo)
        return;
    int index = -1;
    if (m_bInit) {
        const std::vector<std::string> lines = Records(GetCachedStyle());
        int entry = 0;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            // Skipped without counting, since the title line has no entry in the window.
            if (n == 0 && m_bTitles)
                continue;
            if (Field(lines[n], m_nKeyCol) == key) {
                index = entry;
                break;
            }
            ++entry;
        }
    }
    combo->SetCurSel(index);
    if (!combo->IsDropDownList())
        combo->SetEditText(index >= 0 ? FirstField(combo->GetLBText(index)) : std::string());
    SetEditSel(0, -1);
}

// Finds the key through the entries, not the style's list. Text that is just the beginning of an
// entry is accepted and gives the key of the first match. Empty text is a valid empty key; text
// that matches nothing fails and leaves key untouched.
bool CGXTabbedComboBoxWnd::GetValue(std::string& key)
{
    CGXComboWindow* combo = GetComboWindow();
    if (!m_bInit || !combo)
        return false;
    const std::string text = GetComboText();
    if (text.empty()) {
        key.clear();
        return true;
    }
    const int index = GXComboFind(*combo, -1, text, false);
    if (index < 0)
        return false;
    key = KeyOfEntry(combo->GetLBText(index));
    return true;
}

bool CGXTabbedComboBoxWnd::GetCurrentText(std::string& text)
{
    text.clear();
    CGXComboWindow* combo = GetComboWindow();
    if (!m_bInit || !combo)
        return false;
    // A drop-down list has no edit text, so the text comes from the first field of the selected
    // entry, or is empty without a selection.
    if (combo->IsDropDownList()) {
        const int sel = combo->GetCurSel();
        text = sel >= 0 ? FirstField(combo->GetLBText(sel)) : std::string();
    } else {
        text = GetComboText();
    }
    return true;
}

bool CGXTabbedComboBoxWnd::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string* value,
                                          const CGXStyle& style)
{
    text.clear();
    // A passed value takes the place of the style's own. It must not be the same string as text,
    // which has already been cleared.
    const std::string& key = value ? *value : style.GetValue();
    std::string line;
    // Columns come from the passed style, not from the members, which hold those of the cell last
    // initialised.
    if (!FindRecord(style, Number(style, 51028), key, true, line))
        return false;
    text = Field(line, Number(style, 51029));
    return true;
}

bool CGXTabbedComboBoxWnd::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col,
                                                     const CGXStyle* style)
{
    // Declared outside the if, because style may point to it until the method returns.
    CGXStyle composed;
    if (!style) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    // Empty text is an empty value and needs no record.
    if (text.empty())
        return true;
    std::string line;
    // The whole field must match here, unlike in ValidateString. On failure text keeps what the
    // caller passed.
    if (!FindRecord(*style, Number(*style, 51029), text, true, line))
        return false;
    text = Field(line, Number(*style, 51028));
    return true;
}

// Tests for a beginning, not a whole field, so that half-typed text passes. Text is accepted
// unchecked when the list is not used or the control is not initialised.
bool CGXTabbedComboBoxWnd::ValidateString(const std::string& text)
{
    if (text.empty() || !m_bFillWithChoiceList || !m_bInit)
        return true;
    std::string line;
    return FindRecord(GetCachedStyle(), m_nTextCol, text, false, line);
}

bool CGXTabbedComboBoxWnd::OnValidate()
{
    std::string key;
    // Text the user has not changed is not looked up, so a stored key missing from the list does
    // not block leaving the cell.
    if (IsActive() && GetModify() && !GetValue(key))
        return false; // no entry begins with the text: refused without a message
    return CGXControl::OnValidate();
}

bool CGXTabbedComboBoxWnd::StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                                      const CGXStyle* composed)
{
    if (!CGXComboBoxWnd::StoreStyle(row, col, style, modifyType, kind, composed))
        return false;
    if (!style || (modifyType != 0 && modifyType != 1) || !IsInitCell(row, col))
        return true;
    // A new value resets the control just when no edit is pending, so typed text is not thrown
    // away. A new choice list, control or tab-list attribute resets it regardless, as the filled
    // entries no longer fit.
    bool reset = style->Includes(GX_CHOICELIST) || (style->Includes(GX_VALUE) && !GetModify()) ||
                 style->Includes(GX_CONTROL);
    for (unsigned id = 51028; id <= 51033; ++id)
        reset = reset || Has(*style, id);
    if (reset)
        Reset();
    return true;
}

bool CGXTabbedComboBoxWnd::OnLButtonUp(unsigned flags, int x, int y)
{
    // Goes straight to CGXStatic, past the combo base class.
    const bool handled = CGXStatic::OnLButtonUp(flags, x, y);
    if ((m_pGrid->GetHitState() & 2) || !m_bDropOnClick || !m_bInit)
        return handled;
    // Copied before activation and refresh, so the posted click goes to where the arrow was when
    // the user clicked.
    const GXRect button = GetArrowButton()->GetRect();
    if (!IsActive()) {
        if (!OnStartEditing())
            return true;
        SetActive(true);
        Refresh();
    }
    CGXComboWindow* combo = GetComboWindow();
    // An open list gets no click, which could close it again.
    if (combo && !combo->GetDroppedState()) {
        // Pending painting is done first, ahead of the posted click.
        if (GridWnd())
            GridWnd()->UpdateWindow();
        PostArrowClick(button);
    }
    return true;
}

// Opens the list from the arrow when clicks in the cell do not. With m_bDropOnClick set nothing is
// posted here, since OnLButtonUp does it and a second click would follow the first. If editing may
// not start, the method returns without passing the click on to CGXControl.
void CGXTabbedComboBoxWnd::OnClickedButton(CGXChild* child)
{
    if (IsActive() || !m_bDropOnClick) {
        const GXRect button = GetArrowButton()->GetRect();
        if (!IsActive()) {
            if (!OnStartEditing())
                return;
            SetActive(true);
            Refresh();
        }
        CGXComboWindow* combo = GetComboWindow();
        if (combo && !combo->GetDroppedState() && !m_bDropOnClick) {
            // The drawing the update brings leaves the shown window as it is; the posted click
            // opens its list.
            m_bSkipOneDrawing = true;
            if (GridWnd())
                GridWnd()->UpdateWindow();
            PostArrowClick(button);
        }
    }
    CGXControl::OnClickedButton(child);
}

// Escape closes the list and gives up the edit. When OnCancelEditing refuses, the key goes on to
// the base class like any other, though the list is closed by then.
bool CGXTabbedComboBoxWnd::ProcessComboKey(unsigned key)
{
    CGXComboWindow* combo = GetComboWindow();
    if (key == VK_ESCAPE && m_bInit && combo && !(GridWnd() && GridWnd()->IsKeyDown(0x11))) {
        m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW, false);
        if (combo->GetDroppedState())
            combo->ShowDropDown(false);
        if (OnCancelEditing()) {
            // The cell's value again, the editing ended and the focus back in the grid.
            Init(m_nRow, m_nCol);
            Refresh();
            OnEndEditing();
            if (GridWnd()) {
                // The focus move is the control's own doing, so the grid is told to ignore it. The
                // earlier setting is put back rather than false, in case a caller had already
                // turned it on.
                const bool ignored = m_pGrid->IsIgnoringFocusChange();
                m_pGrid->SetIgnoreFocusChange(true);
                GridWnd()->SetFocus();
                m_pGrid->SetIgnoreFocusChange(ignored);
            }
            return true;
        }
    }
    return CGXComboBoxWnd::ProcessComboKey(key);
}

// Completes while typing: with "Oslo" shown and "slo" selected, typing "t" makes "Ot"; if "Ottawa"
// is the first entry found, it is shown with "tawa" selected, so the next character replaces that
// part. False means the character was not dealt with here.
bool CGXTabbedComboBoxWnd::OnComboChar(const std::string& typed)
{
    CGXComboWindow* combo = GetComboWindow();
    if (!combo || combo->IsDropDownList() || !m_bInit)
        return false;
    if (IsReadOnly())
        return true; // swallowed
    std::string text = combo->GetEditText();
    std::size_t a = 0, b = 0;
    // The selection is fetched as byte offsets to suit the string replace; SetEditSel below takes
    // edit lengths instead, hence GXEditLength.
    GetEditSelBytes(text, a, b);
    text.replace(a, b - a, typed);
    const int index = GXComboFind(*combo, -1, text, false);
    if (index < 0)
        return true; // no entry begins with it: the character is refused
    const std::string shown = FirstField(combo->GetLBText(index));
    combo->SetEditText(shown);
    SetEditSel(GXEditLength(text), GXEditLength(shown));
    SetModify(true);
    OnModifyCell();
    return true;
}

// Measures the text column alone, as that is what the cell shows, and leaves out the title line.
// Without a usable list the result is just the borders around a zero size.
platform::Size CGXTabbedComboBoxWnd::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                              const CGXStyle& style, const CGXStyle*, bool)
{
    platform::Size size{0, 0};
    if (m_bFillWithChoiceList && style.Includes(GX_CHOICELIST)) {
        // LoadFont selects the cell's font and returns the old one, which is put back after
        // measuring.
        const platform::Font old = LoadFont(dc, style);
        const platform::TextMetrics tm = dc.GetTextMetrics();
        const int text = Number(style, 51029);
        const bool titles = Number(style, 51031) != 0;
        std::string rest = style.GetChoiceList(), line;
        for (bool first = true; !rest.empty(); first = false) {
            GXExtractLine(rest, line);
            if (first && titles)
                continue;
            const std::string field = Field(line, text);
            int bw = 0, bh = 0;
            if (GXLookupDIBSize(field, bw, bh)) { // a bitmap: its width, and the row grows to its height
                size.cx = std::max(size.cx, bw);
                size.cy = std::max(size.cy, bh);
            } else {
                size.cx = std::max(size.cx, dc.GetTextExtent(field).cx);
            }
        }
        // The row holds at least one line of text: height 13 without leading gives 14, while a
        // bitmap 20 high keeps 20.
        size.cy = std::max(size.cy, tm.height + tm.externalLeading + 1);
        dc.SelectFont(old);
    }
    int width = size.cx, height = size.cy;
    m_pGrid->AddBorders(width, height, style);
    return {width, height};
}

// Splits an entry into what is painted: "Oslo, 7, Oslo, NO" with text column 1 gives "Oslo" for
// firstOnly, else "7", "Oslo" and "NO". The fields then line up with m_tabStops, which were built
// without the copy. An empty entry gives one empty field.
std::vector<std::string> CGXTabbedComboBoxWnd::PaintedFields(const std::string& entry, bool firstOnly) const
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = entry.find('\t', start);
        fields.push_back(entry.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos || firstOnly)
            break;
        start = tab + 1;
    }
    // Entries carry the text field in front when the text column is above 0; across the columns
    // that copy is not painted.
    if (!firstOnly && m_nTextCol > 0 && fields.size() > 1)
        fields.erase(fields.begin());
    return fields;
}

void CGXTabbedComboBoxWnd::DrawItem(GXDrawItemStruct& item)
{
    CGXComboWindow* combo = GetComboWindow();
    // A negative item stands for no record, so there is nothing to paint.
    if (item.itemID < 0 || !item.hDC || !combo)
        return;
    platform::DrawingContext& dc = *item.hDC;
    const GXRect& r = item.rcItem;
    const platform::Rect rect{r.left, r.top, r.right, r.bottom};
    // A change of focus alone skips the repaint and goes to the focus rectangle below.
    if (item.itemAction & (platform::ODA_DRAWENTIRE | platform::ODA_SELECT)) {
        const bool selected = (item.itemState & platform::ODS_SELECTED) != 0;
        // Filled first, because the text is drawn with a transparent background.
        GXPatBlt(dc, rect, selected ? platform::GetSysColor(COLOR_HIGHLIGHT) : m_rgbItemBack);
        const std::string entry = item.itemID < combo->GetCount() ? combo->GetLBText(item.itemID) : std::string();
        if (!entry.empty()) {
            // The closed part of the combo shows the text field even when the list shows the
            // columns.
            const bool firstOnly = !m_bShowAllCols || (item.itemState & platform::ODS_COMBOBOXEDIT);
            // Without a cached style the current font is read instead, so the restore at the end
            // works either way.
            const platform::Font oldFont = m_bInit ? LoadFont(dc, GetCachedStyle()) : dc.GetFont();
            const std::uint32_t oldText =
                dc.SetTextColor(selected ? platform::GetSysColor(COLOR_HIGHLIGHTTEXT) : m_rgbItemText);
            const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
            const std::vector<std::string> fields = PaintedFields(entry, firstOnly);
            if (!firstOnly) { // the separator lines
                const platform::Pen oldPen = dc.SelectPen(platform::Pen(platform::PS_SOLID, 1, m_rgbSeparator));
                for (int stop : m_tabStops) {
                    dc.MoveTo(rect.left + stop - 2, rect.top);
                    dc.LineTo(rect.left + stop - 2, rect.bottom);
                }
                dc.SelectPen(oldPen);
            }
            int left = rect.left + (firstOnly ? 2 : 0);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // With the item at 0 and a stop at 54, the field spans 1 to 51, the separator is
                // at 52 and the next field starts at 55. A field without a stop runs to the right
                // edge.
                const int right = !firstOnly && i < m_tabStops.size() ? rect.left + m_tabStops[i] : rect.right;
                // A column of width 0 has equal edges and is left unpainted.
                if (right > left) {
                    platform::Rect span{left + (firstOnly ? 0 : 1), rect.top, right - (firstOnly ? 0 : 3),
                                        rect.bottom};
                    // A field that names a bitmap the pool does not return is drawn as text.
                    const GXDIBBlock bitmap = fields[i].rfind("#BMP(", 0) == 0
                                                  ? GXGetDIBPool()->LookupDIB(fields[i])
                                                  : GXDIBBlock{};
                    if (bitmap)
                        GXDrawDIB(dc, bitmap, span, 0, 4u);
                    else
                        dc.DrawText(fields[i], span,
                                    platform::DT_LEFT | platform::DT_VCENTER | platform::DT_SINGLELINE |
                                        platform::DT_NOPREFIX);
                }
                left = right;
                if (firstOnly || i >= m_tabStops.size())
                    break;
            }
            dc.SetBkMode(oldMode);
            dc.SetTextColor(oldText);
            dc.SelectFont(oldFont);
        }
    }
    // DrawFocusRect inverts pixels, so the same call shows the rectangle and, on the next focus
    // change, removes it. It comes last so that the fill does not cover it.
    if (item.itemAction & platform::ODA_FOCUS)
        dc.DrawFocusRect(rect);
}

// Raises the height passed in and does not lower it: 16 with a bitmap 24 high becomes 24. The
// fields are chosen by the same rule as for painting list items, so a bitmap in a column that is
// not shown does not stretch the item.
void CGXTabbedComboBoxWnd::MeasureItem(GXMeasureItemStruct& item)
{
    CGXComboWindow* combo = GetComboWindow();
    if (item.itemID < 0 || !combo || item.itemID >= combo->GetCount())
        return;
    for (const std::string& field : PaintedFields(combo->GetLBText(item.itemID), !m_bShowAllCols)) {
        int w = 0, h = 0;
        if (GXLookupDIBSize(field, w, h) && h > 0)
            item.itemHeight = std::max(item.itemHeight, static_cast<unsigned>(h));
    }
}
