/*
 * Shows and edits date and time values in grid cells as a row of small fields such as numbers,
 * name lists, literals, a button and a spin. Three field rows share the work: m_editor holds the
 * value of the bound cell while it is edited, m_renderer paints cells that are not being edited,
 * and m_formatter turns values into text and pasted text into values. The style's user attributes
 * choose the format, and stored text passes through ReadValue on the way in and WriteValue on the
 * way out. Init binds a cell, SetActive switches editing on and off, a change sets the modified
 * flag, and Store writes the value to the grid only when that flag is set. The hidden rows are
 * reused from cell to cell, so their contents belong to whichever cell last used them.
 */
#include "grid/controls/gx_datetime_control.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "grid/controls/widgets/gx_calendar.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_core.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_grid_window.h"
#include "grid/engine/gx_range.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "grid/features/gx_locale_items.h"
#include "platform/drawing_context.h"
#include "platform/messages.h"
#include "platform/string_table.h"

const CGXControlClass GXControlClassCGXDateTimeCtrl{"CGXDateTimeCtrl", &GXControlClassCGXStatic};

namespace {

// These ids must stay the same in AddUserAttributes, which registers them, and in the methods that
// read them from a cell's style.
constexpr unsigned kNoEditAttr = 51034, kMinAttr = 51035, kMaxAttr = 51036, kModeAttr = 51037,
                   kTypeAttr = 51038, kFormatAttr = 51039, kFastAttr = 51044;

// Returns true for an attribute that is set but empty, so a caller can tell that from a missing
// one. When it returns false, the text is left as it was.
bool Attribute(const CGXStyle& style, unsigned id, std::string& text)
{
    if (!style.GetIncludeUserAttribute(id))
        return false;
    text = style.GetUserAttribute(id).GetValue();
    return true;
}

// A missing attribute and an empty one both come out as an empty text here; use Attribute where
// the difference matters.
std::string AttributeText(const CGXStyle& style, unsigned id)
{
    std::string text;
    Attribute(style, id, text);
    return text;
}

// The number of an attribute text (leading blanks, a sign, digits; 0 without digits).
long long Number(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        minus = text[i++] == '-';
    long long v = 0;
    // Once the value reaches 100000000000, further digits are skipped, so a long text cannot
    // overflow. For example, "1234567890123" stops at 123456789012, and "12x" ends at the letter
    // with 12.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (v < 100000000000LL)
            v = v * 10 + (text[i] - '0');
    return minus ? -v : v;
}

double Today()
{
    GXDateParts p;
    double out = 0;
    // Splitting the current moment and rebuilding it with zero hours, minutes and seconds drops
    // the time of day. If the split fails, the result stays 0.
    if (GXSplitDate(GXNowDate(), p))
        GXMakeDate(p.year, p.month, p.day, 0, 0, 0, out);
    return out;
}

std::string Upper(const std::string& text)
{
    std::string out = text;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A value that is included but empty counts as no value, so such a cell is treated like one that
// never had a value.
bool StyleHasValue(const CGXStyle& style)
{
    return style.Includes(GX_VALUE) && !style.GetValue().empty();
}

} // namespace

CGXDateTimeCtrl::CGXDateTimeCtrl(CGXGridCore* grid, unsigned id) : CGXStatic(grid), m_id(id)
{
    // The field row lives inside the grid window, so a change repaints the whole cell and the
    // rectangle handed in is ignored. Nothing is repainted unless the cell is bound and being
    // edited. The callbacks hold this pointer, so the control must stay at its address while the
    // editor can call them.
    m_editor.onInvalidate = [this](const platform::Rect*) {
        if (m_bInit && m_bActive && GridWnd()) {
            const GXRect rect = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
            GridWnd()->Invalidate(&rect, false);
        }
    };
    m_editor.onBeep = [this] {
        if (GridWnd())
            GridWnd()->MessageBeep(0xFFFFFFFFu);
    };
    // The calendar opens below the cell's content rectangle on the screen.
    m_editor.SetWindow(nullptr, [this] {
        platform::Rect r = ContentRect();
        // ContentRect is relative to the grid window, so the window's own origin is added. Without
        // a grid window the rectangle is returned unshifted.
        if (CGXGridWindow* wnd = GridWnd()) {
            const GXRect origin = wnd->GetWindowRect();
            r = {r.left + origin.left, r.top + origin.top, r.right + origin.left, r.bottom + origin.top};
        }
        return r;
    });
}

void CGXDateTimeCtrl::AddUserAttributes(CGXStylesMap& map)
{
    // Each attribute may come with a style that says how its own value is edited. If a resource
    // string is not found, the attribute is still registered, just without a choice list.
    CGXStyle noEdit;
    noEdit.SetControl(52542);
    if (const std::string* items = platform::FindResourceString(20060))
        noEdit.SetChoiceList(*items);
    map.AddUserAttribute(kNoEditAttr, &noEdit);
    map.AddUserAttribute(kMinAttr, nullptr);
    map.AddUserAttribute(kMaxAttr, nullptr);
    // The mode and type attributes differ only in their id and in the resource that holds their
    // choices, so one loop builds both styles.
    for (auto [id, list] : {std::pair{kModeAttr, 20061u}, std::pair{kTypeAttr, 20062u}}) {
        CGXStyle tabbed;
        tabbed.SetControl(52541)
            .SetUserAttribute(51028, "1")
            .SetUserAttribute(51029, "0")
            .SetUserAttribute(51030, "0");
        if (const std::string* items = platform::FindResourceString(list))
            tabbed.SetChoiceList(*items);
        map.AddUserAttribute(id, &tabbed);
    }
    map.AddUserAttribute(kFormatAttr, nullptr);
    CGXStyle check;
    check.SetControl(52523)
        .SetHorizontalAlignment(platform::DT_CENTER)
        .SetVerticalAlignment(platform::DT_VCENTER);
    map.AddUserAttribute(kFastAttr, &check);
}

bool CGXDateTimeCtrl::CreateControl(unsigned style)
{
    // Only the two lowest style bits are used, and all three rows get the same ones so that their
    // fields correspond. Creation stops at the first row that fails.
    const unsigned bits = style & 3u;
    return m_formatter.CreateEx(bits) && m_renderer.CreateEx(bits) && m_editor.CreateEx(bits);
}

// Turns the check boxes of the attribute into a mask of locked fields. Bit 0 locks all six;
// otherwise bits 1 to 6 move down by one. For example, 6 (binary 110) gives 3, while 7 has bit 0
// set and gives 0x3F.
unsigned CGXDateTimeCtrl::NoEditMask(unsigned checks)
{
    if (checks & 1u)
        return 0x3Fu;
    return (checks >> 1) & 0x3Fu;
}

// Gives a row the format named by the style and returns whether the format counts as showing a
// date. A type that is set wins over a custom format; without a type, a custom format that is not
// empty is used, and failing both, the short date.
bool CGXDateTimeCtrl::ApplyFormatAttributes(CGXBDateTimeCtrl& row, const CGXStyle& style)
{
    std::string typeText;
    const bool hasType = Attribute(style, kTypeAttr, typeText) && !typeText.empty();
    long long n = Number(typeText);
    // Any type number above 3 is treated as the custom format.
    if (n > 3)
        n = 3;
    const std::string custom = AttributeText(style, kFormatAttr);
    // The editor always takes the format anew (its current field starts over); the hidden rows keep
    // fields that already show the format.
    const bool anew = &row == &m_editor;
    auto custom3 = [&] {
        anew ? row.SetCustomFormat(custom) : (void)row.UseFormat(CGXBDateTimeCtrl::Custom, custom);
    };
    auto type = [&](int t) { anew ? row.SetFormat(t) : (void)row.UseFormat(t, std::string()); };
    if (hasType && n == 3)
        custom3();
    else if (hasType)
        type(static_cast<int>(n));
    else if (!custom.empty())
        custom3();
    else
        type(CGXBDateTimeCtrl::ShortDate);
    // The number is read again without the upper limit. Types 1, 2 and those above 3 report a date
    // at once, whereas 0, 3 and a missing type leave the answer to the fields the row now has.
    // Init keeps the result to choose the start value of an empty cell.
    const long long raw = Number(typeText);
    if (hasType && (raw == 1 || raw == 2 || raw > 3))
        return true;
    return row.FormatHasDate();
}

bool CGXDateTimeCtrl::SplitText(const std::string& text, const CGXStyle&,
                                std::vector<std::string>& tokens) const
{
    // Tokens are appended to what the caller already has, so success is judged by growth and not
    // by the final size.
    const std::size_t before = tokens.size();
    std::string token;
    for (char c : text) {
        // Blanks, line ends and the characters of m_strSeparators all end a token. Several in a
        // row produce no empty tokens, because a token is kept only when it has characters.
        if (c == ' ' || c == '\r' || c == '\n' || m_strSeparators.find(c) != std::string::npos) {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    // The last token has no separator after it and would be lost without this step.
    if (!token.empty())
        tokens.push_back(token);
    return tokens.size() > before;
}

// Tries the text as a date in the user's locale first and as a plain day number second. The date
// is written only on success, so a caller can put a default in it beforehand, as Init does with
// its limits.
bool CGXDateTimeCtrl::ReadValue(const std::string& text, double& date)
{
    double parsed = 0;
    if (GXParseLocaleDate(text, parsed) == 1) {
        date = parsed;
        return true;
    }
    if (text.empty())
        return false;
    const double number = std::atof(text.c_str());
    // A day number outside 100-01-01 ... 9999-12-31 is no date: taken as one it would leave the
    // fields showing the date of the cell drawn before.
    GXDateParts parts;
    // atof gives 0 for text without a number, so 0 is refused; otherwise any word would be read as
    // day 0, which is 1899-12-30.
    if (number == 0 || !GXSplitDate(number, parts))
        return false;
    date = number;
    return true;
}

std::string CGXDateTimeCtrl::WriteValue(double date) const
{
    char buf[64];
    if (m_bStoreAsNumber) {
        std::snprintf(buf, sizeof buf, "%g", date);
        return buf;
    }
    GXOleTime t;
    if (GXOleDateToTime(date, t)) {
        std::string text = GXFormatOleDateLocale(date, t);
        // A locale form that does not read back as the same second (a two-digit year outside its
        // century, a notation without a date picture) would lose the value: the day number is kept.
        double back = 0;
        // One second is 1/86400 of a day, so a difference below that means the text names the same
        // second. Only then is the readable locale form used.
        if (ReadValue(text, back) && std::fabs(back - date) < 1.0 / 86400)
            return text;
    }
    // Ten significant digits leave five decimals for a day number of five digits. A step of
    // 0.00001 day is 0.864 seconds, so the second survives the rounding.
    std::snprintf(buf, sizeof buf, "%.10g", date);
    return buf;
}

bool CGXDateTimeCtrl::ReadOnlyStyle(const CGXStyle& style) const
{
    return style.Includes(GX_READONLY) && style.GetReadOnly();
}

void CGXDateTimeCtrl::ResetFind()
{
    // The row and column get a value that stands for no cell, so the next search does not count as
    // a continuation and starts at the first field.
    m_findRow = m_findCol = 0x7FFFFFFF;
    m_findText.clear();
    m_findNext = 0;
}

// --- the editor's changes -------------------------------------------------------------------------

// The cell's window part keeps the cell's class name in its record.
const platform::ArchiveClass CGXDateTimeCtrl::EditorRow::kClass{"CGXDateTimeCtrl", platform::kNoSchema,
                                                                nullptr, &CGXBDateTimeCtrl::kClass};

// Returns false when the cell is not bound or its style is read-only. Otherwise it sets the
// modified flag before the change, since OnChanged, GetValue and Store all depend on that flag.
// The search position is dropped in either case, because the field it points after may no longer
// hold the text that was found.
bool CGXDateTimeCtrl::EditorRow::OnChanging(double)
{
    m_cell.ResetFind();
    if (!m_cell.m_bInit)
        return false;
    if (m_cell.ReadOnlyStyle(m_cell.GetCachedStyle()))
        return false;
    m_cell.SetModify(true);
    return true;
}

void CGXDateTimeCtrl::EditorRow::OnChanged()
{
    // The cell is repainted for any change, but the grid is told of a modification only when the
    // flag is set.
    m_cell.Refresh();
    if (m_cell.GetModify())
        m_cell.OnModifyCell();
}

// The editor has no window of its own: the first calendar it drops gets one, a hidden child of the
// grid window that is the calendar's parent and passes its messages on.
bool CGXDateTimeCtrl::EditorRow::PopupCalendar()
{
    if (!m_cell.m_bInit || !m_cell.GridWnd())
        return true;
    const GXWindowHandle grid = m_cell.GridWnd()->GetHandle();
    // A window is made when there is none yet or when the grid window's handle differs from the
    // one it was made for. The old holder is released before the maker gets it to fill again, and
    // m_windowParent remembers the handle for the next comparison.
    if (!GetWindow() || m_windowParent != grid) {
        m_holder.reset();
        GXRowWindowMaker maker = GXGetRowWindowMaker();
        // Without a registered maker the editor keeps a null window, but still has the callback
        // that gives its place on the screen.
        SetWindow(maker ? maker(*this, grid, m_holder) : nullptr, m_screenRect);
        m_windowParent = grid;
    }
    return CGXBDateTimeCtrl::PopupCalendar();
}

// --- binding ----------------------------------------------------------------------------------------

void CGXDateTimeCtrl::SetActive(bool active)
{
    // The flag changes before the editor loses its focus, so a repaint request raised by that step
    // finds the cell inactive and is ignored. Nothing is stored here; Store fetches the value
    // before it calls this.
    m_bActive = active;
    if (!active)
        m_editor.OnKillFocus();
}

// Loads the bound cell's style into the editor. The order matters: the format must be known before
// SetValue, which uses it to choose a start value, and the modified flag is cleared at the end.
void CGXDateTimeCtrl::Init(ROWCOL row, ROWCOL col)
{
    CGXStatic::Init(row, col);
    if (!m_editor.HasWindow())
        CreateControl(0);
    m_bActive = false;
    const CGXStyle& style = GetCachedStyle();
    std::string noEdit;
    m_editor.SetNoEdit(
        Attribute(style, kNoEditAttr, noEdit) ? NoEditMask(static_cast<unsigned>(Number(noEdit))) : 0);
    // The result is kept because SetValue needs it for a custom format, which may show a date, a
    // time or both.
    m_bFormatHasDate = ApplyFormatAttributes(m_editor, style);
    SetValue(StyleHasValue(style) ? style.GetValue() : std::string());
    // The limits start as the widest range. ReadValue leaves them alone when an attribute is
    // missing or unreadable, so each limit can be set without the other.
    double minimum = kGXMinDate, maximum = kGXMaxDate;
    ReadValue(AttributeText(style, kMinAttr), minimum);
    ReadValue(AttributeText(style, kMaxAttr), maximum);
    m_editor.SetMinMax(minimum, maximum, static_cast<int>(Number(AttributeText(style, kModeAttr))));
    std::string fast;
    // Fast input is on when the attribute is missing. If the attribute is there, only a number
    // other than 0 keeps it on, so an empty text turns it off.
    m_editor.SetFastInput(Attribute(style, kFastAttr, fast) ? Number(fast) != 0 : true);
    CGXGridParam* param = m_pGrid->GetParam();
    // With bit 4 of m_wActivateCell set, a cell goes straight into editing when it is bound,
    // provided that OnStartEditing agrees.
    if (param && (param->m_wActivateCell & 4) && OnStartEditing())
        SetActive(true);
    // Loading a value calls OnModifyCell, yet binding is not an edit. Clearing the flag last keeps
    // Store from writing back a value the user never touched.
    SetModify(false);
}

void CGXDateTimeCtrl::Reset()
{
    // An edit in progress is not stored here. The flag is cleared first for the same reason as in
    // SetActive.
    m_bActive = false;
    m_editor.OnKillFocus();
    CGXStatic::Reset();
}

void CGXDateTimeCtrl::SetValue(const std::string& text)
{
    if (!m_editor.HasWindow())
        return;
    double value = 0;
    if (!ReadValue(text, value)) {
        // An empty or unreadable text gets a start value instead: today for formats 1 and 2 and
        // for a format 3 that shows a date, otherwise 0, which is midnight without a date.
        const int type = m_editor.GetFormat();
        value = (type == 1 || type == 2 || (type == 3 && m_bFormatHasDate)) ? Today() : 0.0;
    }
    m_editor.SetDateTime(value);
    OnModifyCell();
}

bool CGXDateTimeCtrl::GetValue(std::string& text)
{
    if (!m_bInit)
        return false;
    // An untouched cell returns its stored text and not the editor's value, so a text in another
    // notation is not rewritten merely because the cell was visited.
    if (!m_bModified)
        return CGXStatic::GetValue(text);
    text = WriteValue(m_editor.GetDateTime());
    return true;
}

bool CGXDateTimeCtrl::Store()
{
    // Having nothing to store counts as success, so the caller can go on and leave the cell.
    if (!m_bInit || !m_bModified)
        return true;
    std::string text;
    if (!GetValue(text))
        return true;
    // The text has already been taken from the editor, so editing can end before the grid receives
    // the new value.
    SetActive(false);
    return m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), text, 0, 0, 1);
}

bool CGXDateTimeCtrl::GetCurrentText(std::string& text)
{
    if (m_bInit && m_bModified) {
        GXOleTime t;
        const double v = m_editor.GetDateTime();
        // The value being edited passes through its locale text into GetControlText, which then
        // leaves the formatter's format as it is. If the date cannot be split, the raw text is
        // empty and the call returns false with an empty result.
        const std::string raw = GXOleDateToTime(v, t) ? GXFormatOleDateLocale(v, t) : std::string();
        return GetControlText(text, m_nRow, m_nCol, &raw, GetCachedStyle());
    }
    return CGXStatic::GetCurrentText(text);
}

void CGXDateTimeCtrl::SetCurrentText(const std::string& text)
{
    if (!m_bInit || !m_editor.HasWindow())
        return;
    if (!m_bActive)
        SetActive(true);
    double value = 0;
    // Only a date in the locale's notation is accepted here, not a day number. An empty text is
    // allowed and sets the value to 0.
    if (!text.empty() && GXParseLocaleDate(text, value) != 1)
        return;
    m_editor.SetDateTime(value);
    OnModifyCell();
}

bool CGXDateTimeCtrl::OnStartEditing()
{
    if (!CGXStatic::OnStartEditing())
        return false;
    ChooseCurrentField();
    return true;
}

void CGXDateTimeCtrl::ChooseCurrentField()
{
    // A current field that can be edited is kept, so a field chosen by a click survives
    // OnStartEditing. Otherwise the first editable field is taken, and if there is none the
    // current index stays.
    CGXBDTGadget* current = m_editor.Gadget(m_editor.GetCurrentField());
    if (!current || !(current->GetStyle() & CGXBDTGadget::kEditable)) {
        const auto& gadgets = m_editor.Gadgets();
        for (int i = 0; i < static_cast<int>(gadgets.size()); ++i) {
            if (gadgets[static_cast<std::size_t>(i)]->GetStyle() & CGXBDTGadget::kEditable) {
                m_editor.SetCurrentField(i);
                break;
            }
        }
    }
    FocusOnly(m_editor.GetCurrentField());
}

// Takes the focus away from every other field before giving it to this one, so that two fields
// never show it together. The current field must be set before OnSetFocus, which is not given an
// index.
void CGXDateTimeCtrl::FocusOnly(int index)
{
    const auto& gadgets = m_editor.Gadgets();
    for (int i = 0; i < static_cast<int>(gadgets.size()); ++i)
        if (i != index)
            gadgets[static_cast<std::size_t>(i)]->SetFocus(false);
    m_editor.SetCurrentField(index);
    m_editor.OnSetFocus(false, false);
}

bool CGXDateTimeCtrl::OnValidate()
{
    // A field still being typed in loses its focus first, so that the base class validates a
    // finished entry and not a half-typed number.
    if (m_editor.IsTyping())
        if (CGXBDTGadget* g = m_editor.Gadget(m_editor.GetCurrentField()))
            g->SetFocus(false);
    return CGXStatic::OnValidate();
}

bool CGXDateTimeCtrl::StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                                 const CGXStyle* old)
{
    if (!CGXStatic::StoreStyle(row, col, style, modifyType, kind, old))
        return false;
    // The style is stored by now; the rest only brings the live editor into line. That concerns
    // the current cell alone, and only modify types 0 and 1.
    if ((modifyType != 0 && modifyType != 1) || !m_pGrid->IsCurrentCell(row, col) || !style)
        return true;
    // A new value for a cell without pending edits, or a new control type, unbinds the cell, since
    // the editor's contents no longer match it. If the user has already changed the value, a new
    // stored value alone does not discard that edit.
    if ((StyleHasValue(*style) && !m_bModified) || style->Includes(GX_CONTROL)) {
        CGXStatic::Reset();
        return true;
    }
    // New locks or a new format reach the bound editor at once. The field that was current may be
    // locked or gone afterwards, so the choice is made again.
    if (m_bInit &&
        (style->GetIncludeUserAttribute(kNoEditAttr) || style->GetIncludeUserAttribute(kTypeAttr) ||
         style->GetIncludeUserAttribute(kFormatAttr))) {
        std::string noEdit;
        if (Attribute(*style, kNoEditAttr, noEdit))
            m_editor.SetNoEdit(NoEditMask(static_cast<unsigned>(Number(noEdit))));
        ApplyFormatAttributes(m_editor, *style);
        ChooseCurrentField();
    }
    return true;
}

void CGXDateTimeCtrl::Hide()
{
    // Nothing to move away: the row is drawn in the cell.
}

// --- texts ------------------------------------------------------------------------------------------

bool CGXDateTimeCtrl::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string* value,
                                     const CGXStyle& style)
{
    // Clearing first means that every false return leaves an empty text. On success the
    // formatter's fields are left holding this cell's values, and FindText and ReplaceAll rely on
    // that to search them directly after the call.
    text.clear();
    std::string raw;
    if (value) {
        raw = *value; // the formatter keeps the format it last had
        if (raw.empty())
            return false;
    } else {
        if (!StyleHasValue(style))
            return false;
        raw = style.GetValue();
        ApplyFormatAttributes(m_formatter, style);
    }
    double date = 0;
    if (!ReadValue(raw, date))
        return false;
    if (!m_formatter.HasWindow())
        m_formatter.CreateEx(0);
    m_formatter.SetDateTime(date);
    // The fields must take over the new date before their texts are joined, or they would still
    // give the text of the cell formatted before.
    m_formatter.UpdateGadgetValues(0xFFFF);
    for (const auto& g : m_formatter.Gadgets())
        text += g->GetText();
    return true;
}

bool CGXDateTimeCtrl::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col,
                                                const CGXStyle* style)
{
    // This local style stands in when the caller passes none. It is declared outside the condition
    // because the pointer refers to it until the method ends.
    CGXStyle composed;
    if (!style) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    // An empty text is a valid value: it stays empty and clears the cell.
    if (text.empty())
        return true;
    double date = 0;
    // A parsed date of 0 is not accepted here, because it may be only a midnight without a day.
    // Such a text goes on to the field by field reading below.
    if (GXParseLocaleDate(text, date) == 1 && date != 0.0) {
        m_editor.SetDateTime(date);
        text = WriteValue(date);
        return true;
    }
    std::vector<std::string> tokens;
    if (!SplitText(text, *style, tokens))
        return false;
    ApplyFormatAttributes(m_formatter, *style);
    // The fields the text fills start from the last formatted value; the parts this cell's format
    // does not show start at midnight of that day (date only) or on 1899-12-30 (time only), so a
    // pasted date never keeps another cell's time of day, nor a pasted time its date.
    bool showsDate = false, showsTime = false;
    // Finds out whether the format shows a date, a time or both. Literals, the button and the spin
    // belong to neither and are passed over.
    for (const auto& g : m_formatter.Gadgets()) {
        const int id = g->GetFieldId();
        if (id == kGXDTButton || id == kGXDTSpin || id == kGXDTLiteral)
            continue;
        if (id & (kGXDTHour12 | kGXDTHour24 | kGXDTMinute | kGXDTSecond | kGXDTAmPm))
            showsTime = true;
        if (id & (kGXDTDay | kGXDTDayName | kGXDTMonth | kGXDTMonthName | kGXDTYear2 | kGXDTYear4))
            showsDate = true;
    }
    // With a last value of 45123.75, a format with only a date starts from 45123 and one with only
    // a time from 0.75. The absolute value is needed for days before 1899-12-30, where the
    // fraction of -1.25 still means 06:00. A format with both parts keeps the last value as its
    // start.
    if (showsDate != showsTime) {
        const double start = m_formatter.GetDateTime();
        const double day = std::trunc(start);
        if (!m_formatter.HasWindow())
            m_formatter.CreateEx(0);
        m_formatter.SetDateTime(showsDate ? day : std::fabs(start - day));
        m_formatter.UpdateGadgetValues(0xFFFF);
    }
    std::size_t t = 0;
    // Tokens are dealt out from left to right. Literals, the button and the spin take none, and
    // surplus tokens are ignored.
    for (const auto& g : m_formatter.Gadgets()) {
        if (t >= tokens.size())
            break;
        if (g->GetKind() == CGXBDTGadget::Numeric) {
            const long long n = Number(tokens[t]);
            // The number is limited before it is narrowed to int, so a very long one cannot wrap
            // round into a value that looks valid.
            const int v = static_cast<int>(std::clamp<long long>(n, -1, 100000));
            // The field is asked first and gets the number only if it agrees. A refused number
            // still uses up its token, so the later tokens keep their places.
            if (m_formatter.OnGadgetNotify(kGXDTTest, g->GetFieldId(), v))
                m_formatter.OnGadgetNotify(kGXDTApply, g->GetFieldId(), v);
            ++t;
        } else if (g->GetKind() == CGXBDTGadget::List) {
            auto* list = static_cast<CGXBDTListGadget*>(g.get());
            // A name uses up the token only when the list has a match. A token that matches
            // nothing is offered to the next field.
            if (!list->GetText().empty() && list->FindMatch(tokens[t], list->GetValue() + 1) >= 0)
                ++t;
        }
    }
    text = WriteValue(m_formatter.GetDateTime());
    return true;
}

// The key of a date is its day number in fixed notation, for example "45123.750000", instead of
// the text shown. A text that is not a locale date stays as stored, and an empty one stays empty.
void CGXDateTimeCtrl::GetSortKey(ROWCOL, ROWCOL, const CGXSortInfo&, const CGXStyle& style, std::string& text)
{
    text = style.GetValue();
    if (text.empty())
        return;
    ApplyFormatAttributes(m_formatter, style);
    double date = 0;
    if (GXParseLocaleDate(text, date) == 1) {
        // The largest double has 309 digits before the point; with a sign, the point and six
        // decimals that makes 317 characters, so the buffer is large enough.
        char buf[400];
        // "%f": six digits after the point.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, date, std::chars_format::fixed, 6);
        if (ec == std::errc())
            text.assign(buf, end);
    }
}

// --- drawing ----------------------------------------------------------------------------------------

GXRect CGXDateTimeCtrl::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    // Goes to CGXControl directly and passes over CGXStatic. Draw and ContentRect both take their
    // rectangle from here, which keeps painting and mouse hits on the same area.
    return CGXControl::GetCellRect(row, col, rect, style);
}

platform::Size CGXDateTimeCtrl::AddBorders(platform::Size size, ROWCOL row, ROWCOL col, const CGXStyle& style)
{
    // The summed field widths leave out the pixel that LayoutRow skips at the left edge, and the
    // extra width has room for it.
    size.cx += 5;
    return CGXControl::AddBorders(size, row, col, style);
}

platform::Rect CGXDateTimeCtrl::ContentRect()
{
    return GXToRect(GetCellRect(m_nRow, m_nCol));
}

platform::Size CGXDateTimeCtrl::Measure(platform::DrawingContext& dc, const std::string& text)
{
    const platform::Font font = dc.GetFont();
    const int dpi = dc.GetDeviceCaps(88), kind = static_cast<int>(dc.GetDeviceKind());
    // Remembered sizes hold only for one font, resolution and kind of device, so any difference
    // empties the table before it is searched. It is also emptied above 4096 entries, so that it
    // cannot grow without end.
    if (!(font == m_extentFont) || dpi != m_extentDpi || kind != m_extentKind || m_extents.size() > 4096) {
        m_extents.clear();
        m_extentFont = font;
        m_extentDpi = dpi;
        m_extentKind = kind;
    }
    auto it = m_extents.find(text);
    if (it != m_extents.end())
        return it->second;
    platform::Rect r;
    // The call is made for the rectangle it fills in, from which the size is read.
    dc.DrawText(text, r, 0xE20);
    const platform::Size size{r.Width(), r.Height()};
    m_extents.emplace(text, size);
    return size;
}

void CGXDateTimeCtrl::LayoutRow(CGXBDateTimeCtrl& row, platform::DrawingContext* dc,
                                const platform::Rect& rect)
{
    // Two edges move towards each other: fixed gadgets are placed from the right and all others
    // from the left, one pixel in. With a width of 100, a fixed button of 16 takes 84 to 100, a
    // first field of 14 takes 1 to 15, and the next starts at 15.
    int right = rect.right;
    int x = rect.left + 1;
    for (const auto& g : row.Gadgets()) {
        // Without a drawing context the sizes of the previous layout are kept and the gadgets are
        // only placed again, which is how mouse input uses this method.
        if (dc) {
            // The gadgets' own measuring, with the texts' sizes remembered.
            platform::Size size;
            switch (g->GetKind()) {
            case CGXBDTGadget::Static:
                size = Measure(*dc, g->GetText());
                break;
            case CGXBDTGadget::Numeric:
                // A number's box is as wide as its full count of zeros, for example "00" for two
                // digits, so the fields after it do not move when the value changes.
                size = Measure(*dc, std::string(static_cast<std::size_t>(
                                                    static_cast<CGXBDTNumericGadget&>(*g).GetDigits()),
                                                '0'));
                break;
            case CGXBDTGadget::List:
                // The box fits the widest and the tallest entry, so choosing another name never
                // shifts the row.
                for (const std::string& e : static_cast<CGXBDTListGadget&>(*g).GetEntries()) {
                    const platform::Size s = Measure(*dc, e);
                    size.cx = std::max(size.cx, s.cx);
                    size.cy = std::max(size.cy, s.cy);
                }
                break;
            default:
                // A bottom of -1 marks a gadget that is to fill the full height of the cell; the
                // placing step below tests for it.
                size = {16, -1};
                break;
            }
            g->SetRect({0, 0, size.cx, size.cy});
        }
        platform::Rect r = g->GetRect();
        const int width = r.right - r.left;
        const bool full = r.bottom == -1;
        if (g->GetStyle() & CGXBDTGadget::kFixed) {
            r = {right - width, rect.top, right, rect.bottom};
            right -= width;
        } else {
            r = {x, rect.top + 1, x + width, full ? rect.bottom : rect.top + 1 + (r.bottom - r.top)};
            x += width;
        }
        if (full) {
            r.top = rect.top;
            r.bottom = rect.bottom;
        }
        g->SetRect(r);
    }
}

// Returns the needed height or the needed width, with the other one 0 before the borders are
// added. A cell without a readable value asks for no size at all.
platform::Size CGXDateTimeCtrl::CalcSize(platform::DrawingContext& dc, ROWCOL row, ROWCOL col,
                                         const CGXStyle& style, const CGXStyle*, bool vertical)
{
    double date = 0;
    if (!ReadValue(style.Includes(GX_VALUE) ? style.GetValue() : std::string(), date))
        return {0, 0};
    ApplyFormatAttributes(m_formatter, style);
    m_formatter.SetDateTime(date);
    const platform::Font old = LoadFont(dc, style);
    platform::Size size;
    int tallest = 0, width = 0;
    for (const auto& g : m_formatter.Gadgets()) {
        g->CalcSize(dc);
        width += g->GetRect().Width();
        tallest = std::max(tallest, g->GetRect().bottom);
    }
    // The metrics must be read while the cell's font is still selected. They set the least height,
    // so a row of low fields still has room for a full line.
    const platform::TextMetrics tm = dc.GetTextMetrics();
    dc.SelectFont(old);
    if (vertical)
        size = {0, std::max(tm.height + tm.externalLeading + 1, tallest)};
    else
        size = {width, 0};
    return AddBorders(size, row, col, style);
}

// The bound cell shows the editor's live fields while it is edited. All other cells, and an edited
// one that is being printed, show the stored value through m_renderer.
void CGXDateTimeCtrl::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                           const CGXStyle& style, const CGXStyle*)
{
    const bool printing = m_pGrid->IsPrinting();
    const platform::Font old = LoadFont(dc, style);
    DrawBackground(dc, rect, style);
    const platform::Rect content = GXToRect(GetCellRect(row, col, &rect, &style));
    const std::uint32_t text = style.GetTextColor(), back = style.GetInterior().GetColor();
    // The cell's font is selected before the state is saved, so restoring the state at the end
    // removes the clipping and colours, and the previous font is then put back separately.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(content);
    if (IsInitCell(row, col) && m_bActive && !printing) {
        // The editor's window erases its client area: white, then solid in the cell's interior colour,
        // so that no pattern of the cell's brush shows behind the fields being edited.
        dc.FillRect(content, platform::Brush::Solid(0xFFFFFF));
        if (style.Includes(GX_INTERIOR))
            dc.FillRect(content, platform::Brush::Solid(back));
        m_editor.SetClientRect(content);
        LayoutRow(m_editor, &dc, content);
        m_editor.SetTextColors(text, back);
        for (const auto& g : m_editor.Gadgets()) {
            dc.SetBkMode(platform::TRANSPARENT);
            dc.SetTextColor(text);
            dc.SetBkColor(back);
            g->Draw(dc);
        }
    } else {
        double date = 0;
        const std::string value = style.Includes(GX_VALUE) ? style.GetValue() : std::string();
        if (!ReadValue(value, date)) {
            const int type = m_renderer.GetFormat();
            date = type == 1 || type == 2 ? Today() : 0.0;
        }
        ApplyFormatAttributes(m_renderer, style);
        m_renderer.SetDateTime(date);
        // The renderer still holds the texts of the cell drawn before, so its fields are brought
        // up to date before they are measured and placed.
        m_renderer.UpdateGadgetValues(0xFFFF);
        LayoutRow(m_renderer, &dc, content);
        // The bound cell's editor takes this layout, so that a click finds the field under it.
        if (IsInitCell(row, col) && m_editor.Gadgets().size() == m_renderer.Gadgets().size()) {
            // The rectangles are copied by index, which makes sense only when both rows have the
            // same number of fields, as tested above.
            for (std::size_t i = 0; i < m_editor.Gadgets().size(); ++i)
                m_editor.Gadgets()[i]->SetRect(m_renderer.Gadgets()[i]->GetRect());
        }
        const bool current = m_pGrid->IsCurrentCell(row, col) && !printing;
        // The button and the spin appear in the current cell or when set to show permanently. The
        // spin is also left out of a read-only cell, while the button is not.
        const bool showButton = m_bAlwaysShowButton || current;
        const bool showSpin = (m_bAlwaysShowSpin || current) && !IsReadOnly();
        const bool bw = IsBlackWhite();
        dc.SetTextColor(bw ? 0 : text);
        dc.SetBkColor(bw ? 0xFFFFFF : back);
        dc.SetBkMode(platform::TRANSPARENT);
        const auto& gadgets = m_renderer.Gadgets();
        for (auto it = gadgets.rbegin(); it != gadgets.rend(); ++it) {
            CGXBDTGadget& g = **it;
            const platform::Rect& r = g.GetRect();
            // Gadgets wholly outside the cell are skipped; those partly inside are cut by the
            // clipping.
            if (r.right <= content.left || r.left >= content.right)
                continue;
            if (g.GetKind() == CGXBDTGadget::Button && showButton)
                DrawButtonGadget(dc, g, content);
            else if (g.GetKind() == CGXBDTGadget::Spin && showSpin)
                DrawSpinGadget(dc, g, content);
        }
        // An empty cell shows no field texts, although its button and spin may already have been
        // drawn above.
        if (!value.empty()) {
            for (const auto& p : gadgets) {
                CGXBDTGadget& g = *p;
                const platform::Rect& r = g.GetRect();
                if (r.right <= content.left || r.left >= content.right)
                    continue;
                switch (g.GetKind()) {
                case CGXBDTGadget::Numeric:
                    DrawNumericGadget(dc, g, content);
                    break;
                case CGXBDTGadget::List:
                    DrawListGadget(dc, g, content);
                    break;
                case CGXBDTGadget::Static:
                    DrawStaticGadget(dc, g, content);
                    break;
                default:
                    break;
                }
            }
            // The last run of text is still waiting when the loop ends and would be missing
            // without this call.
            FlushTextRun(dc);
        }
    }
    dc.RestoreDC(saved);
    dc.SelectFont(old);
}

void CGXDateTimeCtrl::DrawGadgetText(platform::DrawingContext& dc, CGXBDTGadget& gadget, unsigned flags)
{
    // Neighbouring fields whose texts fill their boxes exactly are drawn as one run; the others
    // centred in their boxes, as each field draws itself.
    const std::string t = gadget.GetText();
    const platform::Rect& r = gadget.GetRect();
    // A number with fewer digits than its box was measured for does not fill it and therefore ends
    // the run.
    const bool fills = Measure(dc, t).cx == r.Width();
    // The boxes must also touch. For example, "12" at 1 to 15 and "/" at 15 to 19 become one text
    // "12/" drawn at 1 to 19.
    if (fills && !m_run.empty() && m_runRect.right == r.left) {
        m_run += t;
        m_runRect.right = r.right;
        m_runRect.bottom = std::max(m_runRect.bottom, r.bottom);
        return;
    }
    // The waiting run belongs to earlier fields, so it is drawn before this field starts a new run
    // or is drawn by itself.
    FlushTextRun(dc);
    if (fills) {
        m_run = t;
        m_runRect = r;
    } else {
        platform::Rect box = r;
        dc.DrawText(t, box, flags);
    }
}

void CGXDateTimeCtrl::FlushTextRun(platform::DrawingContext& dc)
{
    if (!m_run.empty())
        dc.DrawText(m_run, m_runRect, 0xA20);
    // Emptying the text marks that no run is open. Calling this method with nothing waiting does
    // no harm.
    m_run.clear();
}

void CGXDateTimeCtrl::DrawNumericGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                        const platform::Rect&)
{
    DrawGadgetText(dc, gadget, 0xA21);
}

void CGXDateTimeCtrl::DrawListGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                     const platform::Rect&)
{
    DrawGadgetText(dc, gadget, 0xA21);
}

void CGXDateTimeCtrl::DrawStaticGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                       const platform::Rect&)
{
    DrawGadgetText(dc, gadget, 0xA20);
}

void CGXDateTimeCtrl::DrawButtonGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                       const platform::Rect&)
{
    FlushTextRun(dc);
    CGXBDTButtonGadget::DrawFace(dc, gadget.GetRect(), m_editor.IsModifiedSecond());
}

void CGXDateTimeCtrl::DrawSpinGadget(platform::DrawingContext& dc, CGXBDTGadget& gadget,
                                     const platform::Rect&)
{
    FlushTextRun(dc);
    CGXBDTSpinGadget::Paint(dc, gadget.GetRect(), 0);
}

// --- input ------------------------------------------------------------------------------------------

bool CGXDateTimeCtrl::ActivateAtPoint(unsigned flags, int x, int y, bool force)
{
    const platform::Rect content = ContentRect();
    m_editor.SetClientRect(content);
    // No drawing context is passed, so the fields keep the sizes of their last layout, which Draw
    // copies to the editor for the bound cell.
    LayoutRow(m_editor, nullptr, content);
    const int hit = m_editor.HitTest(x, y);
    CGXBDTGadget* g = m_editor.Gadget(hit);
    bool editableHit = false;
    if (g && (g->GetStyle() & CGXBDTGadget::kEditable)) {
        const std::string value = GetCachedStyle().GetValue();
        if (!force && value.empty())
            return false; // an empty cell is not activated by a single click
        // The field is made current before OnStartEditing, whose ChooseCurrentField keeps an
        // editable current field and would otherwise pick the first one.
        m_editor.SetCurrentField(hit);
        editableHit = true;
    }
    if (!OnStartEditing())
        return false;
    if (editableHit)
        FocusOnly(hit);
    SetActive(true);
    Refresh();
    // The press that led here came before editing began and so did not reach the editor. Both
    // halves of the click are replayed, so that one click can also work a button or place the
    // focus.
    m_editor.OnLButtonDown(flags, x, y);
    m_editor.OnLButtonUp(flags, x, y);
    return true;
}

bool CGXDateTimeCtrl::OnLButtonDown(unsigned flags, int x, int y)
{
    // While the cell is edited, its mouse input belongs to the field row; otherwise the base class
    // handles it.
    if (m_bActive && m_bInit) {
        m_editor.OnLButtonDown(flags, x, y);
        return true;
    }
    return CGXStatic::OnLButtonDown(flags, x, y);
}

bool CGXDateTimeCtrl::OnMouseMove(unsigned flags, int x, int y)
{
    if (m_bActive && m_bInit) {
        m_editor.OnMouseMove(flags, x, y);
        return true;
    }
    return CGXStatic::OnMouseMove(flags, x, y);
}

bool CGXDateTimeCtrl::OnLButtonUp(unsigned flags, int x, int y)
{
    if (!m_bInit || m_editor.Gadgets().empty())
        return false;
    if (m_bActive) {
        m_editor.OnLButtonUp(flags, x, y);
        // The release itself may have changed the value, so the grid is told again when the cell
        // is modified.
        if (m_bModified)
            OnModifyCell();
        return true;
    }
    const platform::Rect content = ContentRect();
    // The right and bottom edges lie outside the cell, so a release exactly on them does not
    // activate it.
    if (x < content.left || x >= content.right || y < content.top || y >= content.bottom)
        return false;
    CGXGridParam* param = m_pGrid->GetParam();
    // Focus changes are ignored only while the cell is being activated. There must be no return
    // between this call and the one that ends it, or the grid would go on ignoring them.
    m_pGrid->SetIgnoreFocusChange(true);
    if (param && (param->m_wActivateCell & 7))
        ActivateAtPoint(flags, x, y, false);
    m_pGrid->SetIgnoreFocusChange(false);
    CGXStatic::OnLButtonUp(flags, x, y);
    return true;
}

bool CGXDateTimeCtrl::OnLButtonDblClk(unsigned flags, int x, int y)
{
    if (!m_editor.HasWindow())
        return false;
    if (m_bActive)
        return CGXStatic::OnLButtonDblClk(flags, x, y);
    // A double click forces the activation, so it also opens an empty cell, which a single click
    // on an editable field does not.
    ActivateAtPoint(flags, x, y, true);
    CGXStatic::OnLButtonDblClk(flags, x, y);
    return true;
}

namespace {

// Keys whose use is the character they type: the space, digits, letters, the numeric pad's digits,
// decimal point, multiply and divide, and the punctuation keys. The numeric pad's plus and minus
// step the field instead.
bool TypesCharacter(unsigned key)
{
    return key == platform::VK_SPACE || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
           (key >= 0x60 && key <= 0x6F && key != 0x6B && key != 0x6D) || (key >= 0xBA && key <= 0xC0) ||
           (key >= 0xDB && key <= 0xDF) || key == 0xE2;
}

} // namespace

// Returns true when the key is used up here and false when it is left for others. The first half
// serves a cell that is only selected, the second one that is being edited.
bool CGXDateTimeCtrl::OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    if (!m_editor.HasWindow() || !m_bInit)
        return false;
    CGXGridWindow* wnd = GridWnd();
    const bool ctrl = wnd && wnd->IsKeyDown(platform::VK_CONTROL);
    const bool shift = wnd && wnd->IsKeyDown(platform::VK_SHIFT);
    CGXGridParam* param = m_pGrid->GetParam();
    // The editor closes and the empty text goes to the grid, which keeps a read-only cell as it is.
    auto clear = [&] {
        // Dropping the modified flag as well keeps a later Store from writing the abandoned edit
        // over the emptied cell.
        SetActive(false);
        SetModify(false);
        m_pGrid->SetControlTextRowCol(m_nRow, m_nCol, std::string(), GX_UPDATENOW, &GetCachedStyle());
    };
    if (!m_bActive) {
        if (ctrl)
            return false;
        if (key == platform::VK_END || key == platform::VK_HOME) {
            m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW);
            if (!OnStartEditing())
                return true;
            SetActive(true);
            Refresh();
            const auto& gadgets = m_editor.Gadgets();
            int pick = -1;
            // Home keeps the first editable field found, while End lets each later one replace it
            // and so finishes on the last.
            for (int i = 0; i < static_cast<int>(gadgets.size()); ++i)
                if (gadgets[static_cast<std::size_t>(i)]->GetStyle() & CGXBDTGadget::kEditable)
                    if (pick < 0 || key == platform::VK_END)
                        pick = i;
            if (pick >= 0)
                FocusOnly(pick);
            return true;
        }
        // With the whole-cell clipboard on, Delete on a cell that is not edited is the grid's. The
        // key goes on to the grid in every case, which then clears the selection's other cells.
        if (key == platform::VK_DELETE && !shift && !(param && (param->m_wControlValue & 1)) &&
            !IsReadOnly() && OnDeleteCell() && OnStartEditing())
            clear();
        return CGXStatic::OnGridKeyDown(key, repeat, flags);
    }
    m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW);
    // Key combinations with Ctrl are left to the grid, but only after the edited cell has been
    // scrolled into view.
    if (ctrl)
        return false;
    switch (key) {
    case platform::VK_RETURN:
    case platform::VK_ESCAPE:
    case platform::VK_PRIOR:
    case platform::VK_NEXT:
        return false;
    case platform::VK_TAB:
        // Tab walks through the fields when that is switched on. On the last field, or on the
        // first with Shift, it is left unused, so that it can move on to another cell.
        if (m_bTabMovesBetweenFields && !(shift ? m_editor.IsFirstField() : m_editor.IsLastField())) {
            m_editor.OnKeyDown(key, shift);
            Refresh();
            return true;
        }
        return false;
    case platform::VK_DELETE:
        clear();
        return true;
    default:
        if (key >= platform::VK_F1 && key <= platform::VK_F24)
            return false; // F4 too: the calendar drops down by Alt+Down or its button
        // The field row sees the key first (a key that is not a digit applies a half-typed
        // number). A key that types a character is then left unused, so that its character
        // follows (digits and letters are entered by character, as in the stand-alone field row).
        m_editor.OnKeyDown(key, shift);
        Refresh();
        return !TypesCharacter(key);
    }
    (void)repeat;
    (void)flags;
}

bool CGXDateTimeCtrl::OnGridChar(const std::string& text, unsigned, unsigned)
{
    if (!m_editor.HasWindow() || !m_bInit || text.empty())
        return false;
    const unsigned char ch = static_cast<unsigned char>(text[0]);
    if (m_bActive) {
        // Control characters and read-only cells change nothing, but the answer differs: a
        // printable character or a backspace counts as used, any other control character does not.
        // So "A" typed into a read-only cell disappears, while a tab is passed on.
        if (ReadOnlyStyle(GetCachedStyle()) || ch == 8 || ch == '\r' || ch == '\n' || ch < 32)
            return ch >= 32 || ch == 8;
        m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW);
        // The flag is set before the characters are entered, so the value read afterwards comes
        // from the editor and not from the stored text.
        SetModify(true);
        for (char c : text)
            m_editor.OnChar(static_cast<unsigned char>(c));
        OnModifyCell();
        Refresh();
        return true;
    }
    if (ch < 32 || ch == 127)
        return false;
    if (IsReadOnly() || ReadOnlyStyle(GetCachedStyle()) || !OnStartEditing())
        return false;
    SetActive(true);
    Refresh();
    // Typing into a cell that is only selected begins at the first editable field, whichever field
    // was current before.
    const auto& gadgets = m_editor.Gadgets();
    for (int i = 0; i < static_cast<int>(gadgets.size()); ++i) {
        if (gadgets[static_cast<std::size_t>(i)]->GetStyle() & CGXBDTGadget::kEditable) {
            FocusOnly(i);
            break;
        }
    }
    // Only a text of a single byte is also entered as the first character; a longer one just opens
    // the cell for editing.
    if (text.size() == 1) {
        SetModify(true);
        m_editor.OnChar(ch);
        OnModifyCell();
    }
    return true;
}

bool CGXDateTimeCtrl::OnGridSysKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    // Alt+Down starts editing if need be and then drops the calendar.
    if (key == platform::VK_DOWN && !m_editor.Gadgets().empty() && m_bInit) {
        if (!m_bActive && !OnStartEditing())
            return false;
        const bool scrolled = m_pGrid->ScrollCellInView(m_nRow, m_nCol, GX_UPDATENOW);
        if (!m_bActive) {
            SetActive(true);
            // Scrolling is taken to have repainted the cell already, so it is refreshed only when
            // nothing was scrolled.
            if (!scrolled)
                Refresh();
        }
        // A row without a button has no calendar to drop, but the key has still started the
        // editing and counts as used.
        if (m_editor.GetWindowStyle() & CGXBDateTimeCtrl::kButtonStyle)
            m_editor.PopupCalendar();
        return true;
    }
    return CGXStatic::OnGridSysKeyDown(key, repeat, flags);
}

void CGXDateTimeCtrl::OnGridCancelMode()
{
    m_editor.OnCancelMode();
    CGXStatic::OnGridCancelMode();
}

// --- clipboard and search ---------------------------------------------------------------------------

bool CGXDateTimeCtrl::Copy()
{
    // The whole cell goes through the grid, not the text of one field.
    const bool active = m_bActive;
    // The flag is lowered directly and not through SetActive, so the editor keeps its focus and
    // its half-typed input. While it is down, GetSelectedText reports no selected field. It is
    // raised again before returning.
    m_bActive = false;
    const bool ok = CGXStatic::Copy();
    m_bActive = active;
    return ok;
}

bool CGXDateTimeCtrl::PasteAllowed()
{
    // Under the whole-cell clipboard the grid pastes; the cell takes text only while it is edited.
    CGXGridParam* param = m_pGrid->GetParam();
    return !(param && (param->m_wControlValue & 1)) && m_bInit && m_bActive &&
           !ReadOnlyStyle(GetCachedStyle());
}

bool CGXDateTimeCtrl::CanPaste()
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    return PasteAllowed() && clipboard && clipboard->IsFormatAvailable("CF_TEXT");
}

bool CGXDateTimeCtrl::Paste()
{
    CGXControlClipboard* clipboard = GXGetControlClipboard();
    if (!PasteAllowed() || !clipboard)
        return false;
    // The formats are tried in order, and one that is offered but yields no data falls through to
    // the next.
    for (const char* format : {"CF_TEXT", "CF_OEMTEXT"}) {
        if (!clipboard->IsFormatAvailable(format))
            continue;
        std::optional<std::string> text = clipboard->GetData(format);
        if (!text)
            continue;
        // Clipboard text ends at its first zero byte; what follows is filler and would otherwise
        // become part of the value.
        if (const std::size_t zero = text->find('\0'); zero != std::string::npos)
            text->resize(zero);
        ReplaceSel(*text);
        return true;
    }
    return false;
}

bool CGXDateTimeCtrl::ReplaceSel(const std::string& text)
{
    // The whole cell's text is replaced through the grid, in the current cell only and under the
    // grid's read-only lock; a text that names no date leaves the cell as it is.
    if (!m_bInit || !m_pGrid->IsCurrentCell(m_nRow, m_nCol))
        return false;
    std::string value = text;
    // The conversion works on a copy and serves as a test. The original text is what goes to the
    // base class, and the editing state stays untouched when the test fails.
    if (!ConvertControlTextToValue(value, m_nRow, m_nCol, &GetCachedStyle()))
        return false;
    // The replacement takes the place of any edit in progress, so editing ends and the modified
    // flag is dropped before the new text goes in.
    SetActive(false);
    SetModify(false);
    return CGXStatic::ReplaceSel(text);
}

bool CGXDateTimeCtrl::GetSelectedText(std::string& text)
{
    if (!m_bActive)
        return false;
    CGXBDTGadget* g = m_editor.Gadget(m_editor.GetCurrentField());
    // Only a number or a name that has the focus counts as selected; literals and buttons give no
    // text.
    if (!g || !g->HasFocus() || (g->GetKind() != CGXBDTGadget::Numeric && g->GetKind() != CGXBDTGadget::List))
        return false;
    // A number is returned without leading zeros, so 5 in a two-digit field gives "5".
    text = g->GetKind() == CGXBDTGadget::Numeric ? std::to_string(g->GetValue()) : g->GetText();
    return true;
}

// Decides whether one field matches the search text. Only numbers and names can match, so literals
// between the fields are never found.
bool CGXDateTimeCtrl::FieldMatches(const CGXBDTGadget& g, const std::string& find, bool matchCase, bool whole)
{
    if (find.empty())
        return false;
    if (g.GetKind() == CGXBDTGadget::Numeric) {
        // A whole match compares the digits as text, so "05" does not match the value 5. The
        // looser test below compares numbers, so there "05" does match, and a search text that
        // does not begin with a digit never does.
        if (whole)
            return std::to_string(g.GetValue()) == find;
        if (!std::isdigit(static_cast<unsigned char>(find[0])))
            return false;
        return Number(find) == g.GetValue();
    }
    if (g.GetKind() == CGXBDTGadget::List) {
        const std::string entry = g.GetText();
        // A whole match of a name ignores upper and lower case whatever matchCase says.
        if (whole)
            return Upper(entry) == Upper(find);
        const std::string shown = matchCase ? entry : Upper(entry);
        const std::string wanted = matchCase ? find : Upper(find);
        // Otherwise the search text must be the beginning of the name, so "mar" finds "March" when
        // case is ignored.
        return shown.compare(0, wanted.size(), wanted) == 0 && shown.size() >= wanted.size();
    }
    return false;
}

bool CGXDateTimeCtrl::FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool currentPos,
                               bool select)
{
    const std::string& find = state.strFind;
    if (IsInitCell(row, col) && m_bActive) {
        int start = 0;
        // The search goes on after the last hit only for the same cell and the same text, and only
        // when it was not asked to start from the current position.
        const bool continued = m_findRow == row && m_findCol == col && m_findText == find && !currentPos;
        if (continued)
            start = m_findNext;
        const auto& gadgets = m_editor.Gadgets();
        for (int i = start; i < static_cast<int>(gadgets.size()); ++i) {
            if (FieldMatches(*gadgets[static_cast<std::size_t>(i)], find, state.bCase, false)) {
                m_findRow = row;
                m_findCol = col;
                m_findText = find;
                m_findNext = i + 1;
                FocusOnly(i);
                Refresh();
                return true;
            }
        }
        // When a continued search runs out of fields its position is dropped, so the next search
        // of this cell starts at the first field again.
        if (continued)
            ResetFind();
        return false;
    }
    CGXStyle composed;
    m_pGrid->ComposeStyleRowCol(row, col, &composed);
    std::string shown;
    // This call fills m_formatter's fields with the cell's value, and the loop below searches
    // those fields, not the joined text.
    if (!GetControlText(shown, row, col, nullptr, composed))
        return false;
    const auto& gadgets = m_formatter.Gadgets();
    for (int i = 0; i < static_cast<int>(gadgets.size()); ++i) {
        if (!FieldMatches(*gadgets[static_cast<std::size_t>(i)], find, state.bCase, false))
            continue;
        m_findRow = row;
        m_findCol = col;
        m_findText = find;
        m_findNext = i + 1;
        // Without select the method only reports the hit; the current cell and the focus stay
        // where they are.
        if (!select)
            return true;
        m_pGrid->ScrollCellInView(row, col);
        m_pGrid->SetCurrentCell(row, col, 36);
        // Moving to the cell may fail or bring in another control, so the field gets the focus
        // only if this control is now bound to that cell. The index found in m_formatter is then
        // used for the editor's fields.
        if (CGXControl* control = m_pGrid->GetCurrentCellControl(); control == this && IsInitCell(row, col)) {
            SetActive(true);
            FocusOnly(i);
            Refresh();
        }
        return true;
    }
    return false;
}

// Makes at most one replacement per cell, because ReplaceSel exchanges the whole value and not the
// field that matched. An edited cell is matched loosely, any other only by a whole field.
bool CGXDateTimeCtrl::ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col)
{
    CGXStyle composed;
    m_pGrid->ComposeStyleRowCol(row, col, &composed);
    if (ReadOnlyStyle(composed))
        return false;
    if (IsInitCell(row, col) && m_bActive) {
        // The edited cell is searched in its editor's fields, as a search finds them; while the
        // state says so it goes on after the field that the last search found here.
        const std::string& find = state.strFind;
        const bool continued = state.bNext && m_findRow == row && m_findCol == col && m_findText == find;
        const auto& fields = m_editor.Gadgets();
        for (int i = continued ? m_findNext : 0; i < static_cast<int>(fields.size()); ++i) {
            if (!FieldMatches(*fields[static_cast<std::size_t>(i)], find, state.bCase, false))
                continue;
            m_findRow = row;
            m_findCol = col;
            m_findText = find;
            // The position after the hit is kept so that a following call with bNext set does not
            // start again at the same field.
            m_findNext = i + 1;
            FocusOnly(i);
            return ReplaceSel(state.strReplace);
        }
        if (continued)
            ResetFind();
        return false;
    }
    std::string shown;
    if (!GetControlText(shown, row, col, nullptr, composed))
        return false;
    const auto& gadgets = m_formatter.Gadgets();
    for (int i = 0; i < static_cast<int>(gadgets.size()); ++i) {
        if (!FieldMatches(*gadgets[static_cast<std::size_t>(i)], state.strFind, state.bCase, true))
            continue;
        // ReplaceSel works only on the bound current cell, so the cell is made current first. If
        // it is still not bound afterwards, nothing is replaced.
        if (!IsInitCell(row, col)) {
            m_pGrid->ScrollCellInView(row, col);
            m_pGrid->SetCurrentCell(row, col, 36);
        }
        if (!IsInitCell(row, col))
            return false;
        SetActive(true);
        FocusOnly(i);
        return ReplaceSel(state.strReplace);
    }
    return false;
}
