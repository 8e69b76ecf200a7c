/*
 * Runs a combo cell whose choice list holds lines of tab-separated fields: the cell's value is one
 * field of a line (the key) and the edit box shows another (the text). SetValue turns key into
 * text and GetValue turns text back into key, both through FindLine. FindLine uses maps kept in
 * the grid's parameter object and shared by list id, or, without an id, two caches in the control.
 * Typing passes through FilterChar to CompleteText, while a pick in the list reaches the box
 * through StoreListSelection. A built map is not compared with the choice list again, so
 * FreeListMaps has to run when the list behind an id changes.
 */
#include "grid/controls/gx_tabbed_combo_box.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

#include "grid/controls/gx_tab_list_fields.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/drawing_context.h"
#include "platform/system_metrics.h"

const CGXControlClass GXControlClassCGXTabbedComboBox{"CGXTabbedComboBox", &GXControlClassCGXComboBox};

namespace {

using namespace gxtablist;

// The attributes a lookup reads from a style.
struct Columns {
    // Columns count from 0, and a missing or non-numeric attribute reads as 0, so a style that
    // sets nothing uses the first field as both key and text. With titles on, the first line is a
    // heading and lookups start at the second.
    int key = 0, text = 0;
    bool titles = false;
    explicit Columns(const CGXStyle& style)
        : key(Number(style, 51028)), text(Number(style, 51029)), titles(Number(style, 51031) != 0)
    {
    }
};

} // namespace

CGXTabbedComboBox::CGXTabbedComboBox(CGXGridCore* grid, unsigned editId, unsigned listId)
    : CGXComboBox(grid, editId, listId, GXCOMBO_NOTEXTFIT)
{
    m_bFitButtonToText = false;
}

CGXTabbedComboBox::~CGXTabbedComboBox() = default;

void CGXTabbedComboBox::RegisterUserAttributes(CGXStylesMap& map)
{
    map.AddUserAttribute(51028);
    map.AddUserAttribute(51029);
    // A prepared style handed over with 51030 and 51031, the two attributes that ReadAttributes
    // turns into booleans; the others are registered without one.
    CGXStyle check;
    check.SetControl(52523)
        .SetHorizontalAlignment(platform::DT_CENTER)
        .SetVerticalAlignment(platform::DT_VCENTER);
    map.AddUserAttribute(51030, &check);
    map.AddUserAttribute(51031, &check);
    map.AddUserAttribute(51033);
    map.AddUserAttribute(51055);
}

// Copies the style's settings into members for the list code. Two defaults are not zero: a missing
// 51030 means show all columns, and a missing 51033 gives -1, because 0 is a real column to sort
// by.
void CGXTabbedComboBox::ReadAttributes(const CGXStyle& style)
{
    m_nKeyCol = Number(style, 51028);
    m_nTextCol = Number(style, 51029);
    m_bShowAllCols = !Has(style, 51030) || Number(style, 51030) != 0;
    m_bTitles = Number(style, 51031) != 0;
    m_sColWidths = Has(style, 51032) ? style.GetUserAttribute(51032).GetValue() : std::string();
    m_nSortCol = Has(style, 51033) ? Number(style, 51033) : -1;
}

void CGXTabbedComboBox::Init(ROWCOL row, ROWCOL col)
{
    CGXComboBox::Init(row, col);
    ReadAttributes(GetCachedStyle());
    // Runs after ReadAttributes and before the modified flag is cleared, so showing the stored
    // value does not count as an edit.
    SetValue(GetCachedStyle().GetValue());
    SetModify(false);
    // Lets the next FillListBox load this cell's choices; while the flag is set, a list that has
    // entries is left as it is.
    m_bListFilled = false;
    const unsigned activate = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_wActivateCell : 0;
    if ((activate & 4) && OnStartEditing())
        SetActive(true);
    if (m_pBox)
        m_pBox->SetReadOnly(IsReadOnly());
}

// --- maps ---

static CGXTabbedComboBox::ChoiceMap* BuildMap(CGXGridCore* grid, const CGXStyle& style, bool byKey)
{
    CGXGridParam* param = grid->GetParam();
    const int id = Number(style, 51055);
    // Null tells callers that no shared map applies: FindLine then uses the control's own caches,
    // and SetValue and ValidateString search the choice list directly.
    if (id < 1 || !param)
        return nullptr;
    auto& maps = byKey ? param->m_keyChoiceMaps : param->m_textChoiceMaps;
    auto found = maps.find(id);
    // A map is returned as it was first built, even if this style's choice list or columns differ.
    // Cells with the same id must therefore agree on both.
    if (found != maps.end())
        return &found->second;
    CGXTabbedComboBox::ChoiceMap& map = maps[id];
    const Columns c(style);
    const std::vector<std::string> lines = GXChoiceLines(style.GetChoiceList());
    map.reserve(lines.size());
    for (std::size_t i = c.titles ? 1 : 0; i < lines.size(); ++i)
        map[Field(lines[i], byKey ? c.key : c.text)] = lines[i]; // a later line replaces an earlier one
    return &map;
}

CGXTabbedComboBox::ChoiceMap* CGXTabbedComboBox::GetKeyMap(const CGXStyle& style)
{
    return BuildMap(m_pGrid, style, true);
}

CGXTabbedComboBox::ChoiceMap* CGXTabbedComboBox::GetTextMap(const CGXStyle& style)
{
    return BuildMap(m_pGrid, style, false);
}

// Drops the key and text maps of one list id, or of all ids when id is -1. Pointers obtained from
// GetKeyMap or GetTextMap for those ids are invalid afterwards. Raising the counter tells
// FillListBox that a list kept under the same id may be out of date.
void CGXTabbedComboBox::FreeListMaps(CGXGridParam* param, int id)
{
    if (!param)
        return;
    if (id == -1) {
        param->m_keyChoiceMaps.clear();
        param->m_textChoiceMaps.clear();
    } else {
        param->m_keyChoiceMaps.erase(id);
        param->m_textChoiceMaps.erase(id);
    }
    ++param->m_nChoiceMapCounter;
}

// Finds the line whose key or text field equals the given text and copies it to line, which stays
// untouched on failure. When a shared map exists, its answer is final and the caches are not
// consulted.
bool CGXTabbedComboBox::FindLine(const CGXStyle& style, const std::string& text, bool byKey,
                                 std::string& line)
{
    if (ChoiceMap* map = byKey ? GetKeyMap(style) : GetTextMap(style)) {
        auto it = map->find(text);
        if (it == map->end())
            return false;
        line = it->second;
        return true;
    }
    const Columns c(style);
    const std::shared_ptr<const std::string>& source = style.GetChoiceListText();
    if (!source)
        return false;
    // Key and text lookups have a cache each, so alternating between SetValue and GetValue does
    // not rebuild the index each time.
    ListCache& cache = byKey ? m_keyCache : m_textCache;
    const int column = byKey ? c.key : c.text;
    // Compares the pointer to the list, not its characters, which keeps a repeated lookup cheap.
    // The cache holds a share in that string, so its address cannot be reused by another list and
    // mistaken for this one.
    if (cache.source != source || cache.column != column || cache.titles != c.titles) {
        cache.lines.clear();
        const std::vector<std::string> lines = GXChoiceLines(*source);
        cache.lines.reserve(lines.size());
        // An entry already present stays, so of two lines with the same field the first one counts
        // here, while in the shared maps the last one does.
        for (std::size_t i = c.titles ? 1 : 0; i < lines.size(); ++i)
            cache.lines.emplace(Field(lines[i], column), lines[i]);
        cache.source = source;
        cache.column = column;
        cache.titles = c.titles;
    }
    auto it = cache.lines.find(text);
    if (it == cache.lines.end())
        return false;
    line = it->second;
    return true;
}

// --- values ---

void CGXTabbedComboBox::SetValue(const std::string& key)
{
    if (!m_pBox || !m_bInit) {
        CGXComboBox::SetValue(key);
        return;
    }
    const CGXStyle& style = GetCachedStyle();
    std::string line, text;
    // With key column 0 and text column 1, key "7" finds the line "7\tSeven" and the box shows
    // "Seven". A key with no line leaves the box empty.
    if (!key.empty() && FindLine(style, key, true, line))
        text = Field(line, Columns(style).text);
    // Replacing the text here is display, not an edit, so the modified flag is saved before and
    // put back after.
    const bool modified = m_pBox->GetModify();
    m_pBox->SetText(text);
    m_pBox->SetModify(modified);
    m_pBox->SetSel(0, -1);
    // The list box, open or kept, selects the value's record: through the map the entry equal to
    // the text, else the record found by its key.
    CGXDropDownList* list = m_pDropDown ? m_pDropDown.get() : m_pKept.get();
    // A list not filled yet needs no selection now, since FillListBox selects the entry that goes
    // with the box's text.
    if (!m_bListFilled || !list)
        return;
    if (GetKeyMap(style)) {
        list->SetCurSel(GXDropDownFind(*list, -1, text, false));
        return;
    }
    const Columns c(style);
    std::string found;
    list->SetCurSel(
        key.empty() ? -1 : GXFindTabbedChoice(key, c.key, style.GetChoiceList(), c.titles, found, true));
}

// Returns the key for the text in the box. Empty text is a valid empty key; text that matches no
// line returns false and leaves key unchanged, which OnValidate uses to refuse the cell.
bool CGXTabbedComboBox::GetValue(std::string& key)
{
    if (!m_bInit || !m_pBox)
        return false;
    const std::string text = m_pBox->GetText();
    if (text.empty()) {
        key.clear();
        return true;
    }
    const CGXStyle& style = GetCachedStyle();
    std::string line;
    if (!FindLine(style, text, false, line))
        return false;
    key = Field(line, Columns(style).key);
    return true;
}

bool CGXTabbedComboBox::OnValidate()
{
    std::string key;
    // The lookup applies just to an active, modified cell, so a cell that was not edited is not
    // held back by its text.
    if (m_bActive && GetModify() && !GetValue(key))
        return false;
    return CGXComboBox::OnValidate();
}

bool CGXTabbedComboBox::ValidateString(const std::string& text)
{
    if (text.empty() || !m_bFillWithChoiceList || !m_bInit)
        return true;
    const CGXStyle& style = GetCachedStyle();
    if (ChoiceMap* map = GetTextMap(style)) {
        if (map->count(text))
            return true;
        // Tried after the exact lookup fails. CompleteText looks for an exact entry when there is
        // a list id, so the alias added here lets "Re" lead to the line of "Red". The alias stays
        // in the shared map until FreeListMaps drops it. The loop must end right after the
        // insertion, which may invalidate its iterator.
        for (const auto& [field, line] : *map)
            if (StartsWithNoCase(field, text)) {
                const std::string whole = line; // the typed beginning becomes an alias of the line
                (*map)[text] = whole;
                return true;
            }
        return false;
    }
    const Columns c(style);
    std::string found;
    return GXFindTabbedChoice(text, c.text, style.GetChoiceList(), c.titles, found, false) >= 0;
}

bool CGXTabbedComboBox::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string* value,
                                       const CGXStyle& style)
{
    // An explicit value takes precedence over the style's own, and the lookup uses the style
    // passed in, so this works for cells other than the current one.
    const std::string& key = value ? *value : style.GetValue();
    std::string line;
    text.clear();
    if (key.empty() || !FindLine(style, key, true, line))
        return false;
    text = Field(line, Columns(style).text);
    return true;
}

bool CGXTabbedComboBox::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col,
                                                  const CGXStyle* style)
{
    // Declared outside the condition because style may point to it until the function returns.
    CGXStyle composed;
    if (!style) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    // Empty text is its own value and succeeds. Text without a matching line fails and is left as
    // it was.
    if (text.empty())
        return true;
    std::string line;
    if (!FindLine(*style, text, false, line))
        return false;
    text = Field(line, Columns(*style).key);
    return true;
}

bool CGXTabbedComboBox::StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                                   const CGXStyle* composed)
{
    if (!CGXComboBox::StoreStyle(row, col, style, modifyType, kind, composed))
        return false;
    // The rest concerns the control's own state, so it is needed just when the stored style
    // belongs to the cell the control is initialised for.
    if (!style || (modifyType != 0 && modifyType != 1) || !IsInitCell(row, col))
        return true;
    bool attributes = style->Includes(GX_CHOICELIST) || Has(*style, 51055);
    for (unsigned id = 51028; id <= 51033; ++id)
        attributes = attributes || Has(*style, id);
    if (attributes) {
        // A change to the list or its columns makes the maps of that id wrong. The id comes from
        // the new style if it sets one, otherwise from the cached style, which has to be read
        // before Reset.
        const int id = Has(*style, 51055) ? Number(*style, 51055) : Number(GetCachedStyle(), 51055);
        if (id > 0)
            FreeListMaps(m_pGrid->GetParam(), id);
        Reset();
    } else if ((style->Includes(GX_VALUE) && !GetModify()) || style->Includes(GX_CONTROL)) {
        // A new value alone does not reset a cell with a pending edit, so typed text survives; a
        // change of control resets it either way.
        Reset();
    }
    return true;
}

// --- typing and completion ---

bool CGXTabbedComboBox::FilterChar(const std::string& text, unsigned repeat, unsigned flags)
{
    // The cast to unsigned keeps bytes above 127, as in UTF-8 text, from turning negative and
    // being taken for control characters.
    const bool printable = !text.empty() && static_cast<unsigned char>(text[0]) >= 32;
    if (printable && m_bActive && m_pBox && !IsReadOnly()) {
        // The completed part goes first.
        int start = 0, end = 0;
        m_pBox->GetSel(start, end);
        // A selection reaching the end of the text is taken as the completed tail. With "Red"
        // shown and "ed" selected after typing "R", the tail is removed first, so the base filter
        // works from "R" and not from the completed word.
        if (start != end && std::max(start, end) >= m_pBox->GetTextLength())
            m_pBox->ReplaceSel("");
    }
    const bool keep = CGXComboBox::FilterChar(text, repeat, flags);
    if (printable)
        CompleteText();
    return keep;
}

bool CGXTabbedComboBox::OnGridCharString(const std::string& text, unsigned repeat, unsigned flags)
{
    const bool taken = CGXComboBox::OnGridCharString(text, repeat, flags);
    if (taken && !text.empty() && static_cast<unsigned char>(text[0]) >= 32 && !IsReadOnly())
        CompleteText();
    return taken;
}

void CGXTabbedComboBox::CompleteText()
{
    // m_bCompleting stops a nested call, since changing the text and calling OnModifyCell below
    // could lead back here.
    if (!m_bAutoComplete || !m_bFillWithChoiceList || !m_bActive || !m_pBox || IsReadOnly() || m_bCompleting)
        return;
    const std::string typed = m_pBox->GetText();
    if (typed.empty())
        return;
    const CGXStyle& style = GetCachedStyle();
    std::string line;
    bool found = false;
    if (Number(style, 51055) > 0) {
        found = FindLine(style, typed, false, line);
    } else {
        const Columns c(style);
        found = GXFindTabbedChoice(typed, c.text, style.GetChoiceList(), c.titles, line, true) >= 0 ||
                GXFindTabbedChoice(typed, c.text, style.GetChoiceList(), c.titles, line, false) >= 0;
    }
    if (!found)
        return;
    m_bCompleting = true;
    const std::string text = Field(line, Columns(style).text);
    const int typedLength = GXEditLength(typed);
    // The list's spelling replaces what was typed: "re" becomes "Red" with "d" selected, ready to
    // be overwritten by the next character. If the text is already complete, it is not rewritten
    // and the modified flag stays as it is.
    if (text != typed) {
        m_pBox->SetText(text);
        m_pBox->SetModify(true);
        OnModifyCell();
    }
    m_pBox->SetSel(typedLength, -1);
    m_bCompleting = false;
}

// --- the list ---

std::vector<int> CGXTabbedComboBox::ColumnWidths(const std::vector<int>& measured, const std::string& widths,
                                                 bool showAll, int textColumn)
{
    // Takes widths from the text while it has numbers, then falls back to the measured ones.
    // Measured {30, 50, 20, -1} with "40;60" gives {40, 60, 24} when all columns show; with
    // showAll off and text column 1, the last becomes 0 and is hidden.
    std::vector<int> out;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < measured.size() && i < static_cast<std::size_t>(kMaxColumns); ++i) {
        // A negative measure means that no line had this column, so the columns end here.
        if (measured[i] < 0)
            break;
        if (pos < widths.size() && widths[pos] >= '0' && widths[pos] <= '9') {
            long n = 0;
            while (pos < widths.size() && widths[pos] >= '0' && widths[pos] <= '9') {
                // The cap keeps a long run of digits from overflowing.
                n = std::min(n * 10 + (widths[pos] - '0'), 100000L);
                ++pos;
            }
            while (pos < widths.size() && !(widths[pos] >= '0' && widths[pos] <= '9'))
                ++pos;
            out.push_back(static_cast<int>(n));
        } else {
            // No number where the text stands: this column is measured, and the text stays where
            // it is (a text that starts with no number sets no width).
            out.push_back(showAll || static_cast<int>(i) == textColumn ? measured[i] + 4 : 0);
        }
    }
    return out;
}

std::unique_ptr<CGXDropDownList> CGXTabbedComboBox::CreateDropDownWindow()
{
    // Hands back the list that DestroyDropDownWindow put aside, with its entries, so reopening can
    // skip the fill. Ownership moves out and m_pKept becomes null.
    if (m_pKept)
        return std::move(m_pKept);
    return CGXComboBox::CreateDropDownWindow();
}

void CGXTabbedComboBox::DestroyDropDownWindow(std::unique_ptr<CGXDropDownList> list)
{
    if (list)
        list->Hide();
    m_pKept = std::move(list);
}

void CGXTabbedComboBox::FillListBox(CGXDropDownList& list)
{
    CGXStyle& style = const_cast<CGXStyle&>(GetCachedStyle());
    const int id = Number(style, 51055);
    const int counter = m_pGrid->GetParam() ? m_pGrid->GetParam()->m_nChoiceMapCounter : 0;
    // Entries can be reused when the list id is the same, no maps were freed since the last fill
    // and the list is not empty. Without an id there is no way to tell, so the list counts as
    // outdated.
    const bool refill = id < 1 || id != m_nLastListId || counter > m_nLastMapCounter || list.GetCount() == 0;
    if (refill && (!m_bListFilled || list.GetCount() == 0) && m_bFillWithChoiceList) {
        std::vector<int> measured(kMaxColumns, -1);
        list.ResetContent();
        m_columns = GXDropDownColumns{};
        std::string choices = style.GetChoiceList();
        if (!choices.empty() && m_nSortCol >= 0) {
            GXSortChoiceList(choices, m_nSortCol, m_bTitles);
            // The sorted list goes back into the cached style because SetValue may select by an
            // index found there, so the style and the list box must keep the same order. The -1
            // below marks the style as needing no further sort.
            style.SetChoiceList(choices);
            style.SetUserAttribute(51033, "-1");
        }
        std::unique_ptr<platform::DrawingContext> dc = m_pEdit ? m_pEdit->CreateMeasureContext() : nullptr;
        platform::Font old;
        if (dc)
            old = dc->SelectFont(GXPlatformFont(style.GetFont(), m_pGrid->GetZoom()));
        GXTextMetrics tm;
        // Used when there is no measuring context: a field's width is then its byte count times
        // the average character width, or times 7 without font metrics.
        const int charWidth = GridWnd() && GridWnd()->GetFontMetrics(style.GetFont(), m_pGrid->GetZoom(), tm)
                                  ? tm.aveCharWidth
                                  : 7;
        const std::vector<std::string> lines = GXChoiceLines(choices);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string& line = lines[n];
            std::size_t start = 0;
            for (int i = 0; i < kMaxColumns; ++i) {
                const std::size_t tab = line.find('\t', start);
                const std::string field = line.substr(
                    start, std::min(kFieldBytes, (tab == std::string::npos ? line.size() : tab) - start));
                int w = dc ? dc->GetTextExtent(field).cx : static_cast<int>(field.size()) * charWidth;
                int bw = 0, bh = 0;
                if (GXLookupDIBSize(field, bw, bh)) // a bitmap field is as wide as its bitmap
                    w = bw;
                measured[static_cast<std::size_t>(i)] = std::max(measured[static_cast<std::size_t>(i)], w);
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            // Puts the text field in front, so searches and StoreListSelection find it as field 0.
            // With text column 1, "7\tSeven" becomes "Seven\t7\tSeven", and skipFirstField marks
            // the extra field. With column 0 the line already starts with it.
            const std::string entry = m_nTextCol > 0 ? Field(line, m_nTextCol) + "\t" + line : line;
            if (n == 0 && m_bTitles)
                m_columns.titleLine = line;
            else
                list.AddString(entry);
        }
        if (dc)
            dc->SelectFont(old);
        const std::vector<int> widths = ColumnWidths(measured, m_sColWidths, m_bShowAllCols, m_nTextCol);
        m_tabStops.clear();
        m_nTotalWidth = 0;
        // Tab stops are running sums, with none after the last column: widths {40, 60, 24} give
        // stops 40 and 100 and a total of 124, to which the scroll bar's width is added.
        for (std::size_t i = 0; i < widths.size(); ++i) {
            m_nTotalWidth += widths[i];
            if (i + 1 < widths.size())
                m_tabStops.push_back(m_nTotalWidth);
        }
        m_nTotalWidth += platform::GetSystemMetrics(platform::SM_CXVSCROLL);
        m_columns.showAll = m_bShowAllCols;
        m_columns.skipFirstField = m_nTextCol > 0;
        m_columns.tabStops = m_tabStops;
        m_columns.separatorColor = m_rgbSeparator;
        m_columns.titles = m_bTitles;
        m_columns.itemHeight = m_nItemHeight > 10 ? m_nItemHeight : 0;
        list.SetColumns(m_columns);
        m_nLastMapCounter = counter;
    }
    const std::string text = m_pBox ? m_pBox->GetText() : std::string();
    int index = GXDropDownFind(list, -1, text, false);
    if (index < 0 && !text.empty())
        index = GXDropDownFind(list, -1, text, true);
    list.SetCurSel(index);
    m_bListFilled = true;
    m_nLastListId = id;
}

GXRect CGXTabbedComboBox::GetDropDownRect(const GXRect& cell)
{
    GXRect r = CGXComboBox::GetDropDownRect(cell);
    r.right = std::max(cell.right, cell.left + m_nTotalWidth);
    return r;
}

void CGXTabbedComboBox::ShowDropDown(bool show)
{
    if (show && m_pDropDown)
        return;
    if (show && m_bInit) {
        GXTextMetrics tm;
        // Read before the base class opens the list, because FillListBox passes this height on to
        // the list.
        if (GridWnd() && GridWnd()->GetFontMetrics(GetCachedStyle().GetFont(), m_pGrid->GetZoom(), tm))
            m_nItemHeight = tm.lineHeight;
    }
    CGXComboBox::ShowDropDown(show);
    if (!show || !m_pDropDown || !m_bTitles || !GridWnd())
        return;
    // The titles' header directly under the cell, the list under the header (above the list when
    // the list opens above the cell).
    const GXRect origin = GridWnd()->GetWindowRect();
    const GXRect whole = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    // Cell coordinates are relative to the grid window; adding the window's origin makes them
    // comparable with the desktop rectangle.
    const int cellTop = whole.top + origin.top, cellBottom = whole.bottom + origin.top;
    const GXRect desktop = GridWnd()->GetDesktopRect();
    const int left = whole.left + origin.left;
    const int width = std::max(whole.Width(), m_nTotalWidth);
    // The line's height raised to the tallest title bitmap, and 4 more.
    int titleHeight = m_nItemHeight;
    std::string titles = m_columns.titleLine;
    for (int i = 0; i < kMaxColumns && !titles.empty(); ++i) {
        const std::size_t tab = titles.find('\t');
        int bw = 0, bh = 0;
        // Without another tab, tab is npos, the largest size, so the minimum is kFieldBytes and
        // the rest of the line is taken as the last field.
        if (GXLookupDIBSize(titles.substr(0, std::min(kFieldBytes, tab)), bw, bh))
            titleHeight = std::max(titleHeight, bh);
        titles = tab == std::string::npos ? std::string() : titles.substr(tab + 1);
    }
    const int headerHeight = titleHeight + 4;
    // Room for the entries plus half a line, up to the grid's limit: 5 entries of height 16 give
    // 88.
    const int height =
        std::min<long>(static_cast<long>(m_pDropDown->GetCount()) * m_nItemHeight + m_nItemHeight / 2,
                       m_pGrid->GetParam() ? m_pGrid->GetParam()->m_nDropDownHeight : 100);
    GXRect list{left, cellBottom + headerHeight, left + width, cellBottom + headerHeight + height};
    GXRect header{left, cellBottom, left + width, cellBottom + headerHeight};
    // Too low for the desktop, so both parts move above the cell with the header still on top. For
    // a cell from 600 to 620, header height 20 and list height 88, the list would end at 728; on a
    // desktop ending at 720 the header takes 492 to 512 and the list 512 to 600.
    if (list.bottom > desktop.bottom) {
        header = GXRect{left, cellTop - height - headerHeight, left + width, cellTop - height};
        list = GXRect{left, cellTop - height, left + width, cellTop};
    }
    if (list.right > desktop.right) {
        // Shifting by the extra width lines up the right edges of list and cell.
        const int dx = width - whole.Width();
        list.left -= dx, list.right -= dx, header.left -= dx, header.right -= dx;
    }
    m_pDropDown->Place(list, header);
    m_pDropDown->SetFocus();
}

void CGXTabbedComboBox::StoreListSelection(CGXDropDownList& list)
{
    const int index = list.GetCurSel();
    if (index < 0 || !m_pBox)
        return;
    // Field 0 is the text column, as FillListBox arranged it. The box receives the text, and
    // GetValue looks up the key later.
    const std::string entry = list.GetText(index);
    SetActive(true);
    m_pBox->SetText(Field(entry, 0));
    m_pBox->SetSel(0, -1);
    SetModify(true);
    if (m_bStaticInPlace)
        Refresh();
}

void CGXTabbedComboBox::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                             const CGXStyle& style, const CGXStyle* standard)
{
    CGXComboBox::Draw(dc, rect, row, col, style, standard);
}

// Sizes the cell for its widest choice, not just its current value, so another pick still fits.
// The height starts at one text line and grows for bitmaps; a titles line is left out.
platform::Size CGXTabbedComboBox::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                           const CGXStyle& style, const CGXStyle*, bool)
{
    const platform::Font old = LoadFont(dc, style);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    platform::Size size{0, tm.height + tm.externalLeading + 1};
    if (m_bFillWithChoiceList && style.Includes(GX_CHOICELIST)) {
        const Columns c(style);
        const std::vector<std::string> lines = GXChoiceLines(style.GetChoiceList());
        for (std::size_t i = c.titles ? 1 : 0; i < lines.size(); ++i) {
            const std::string field = Field(lines[i], c.text);
            int bw = 0, bh = 0;
            if (GXLookupDIBSize(field, bw, bh)) { // a bitmap: its width, and the row grows to its height
                size.cx = std::max(size.cx, bw);
                size.cy = std::max(size.cy, bh);
            } else {
                size.cx = std::max(size.cx, dc.GetTextExtent(field).cx);
            }
        }
    }
    dc.SelectFont(old);
    return CGXComboBox::AddBorders(size, row, col, style);
}
