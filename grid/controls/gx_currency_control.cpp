/*
 * Turns the amount in a currency cell between three forms: the stored text with a point and no
 * grouping, the formatted text in the edit box, and a double beside a separate sign flag.
 * Operations that need a format build it afresh from the cell's style through ApplyStyle, so
 * attribute changes take effect at the next use. Typed keys and calculator results run through
 * BeginEdit, which loads the box into m_editing, and EndEdit, which writes it back and marks the
 * cell modified. Store then reads the box through GetValue and hands the plain text to the grid.
 * Edit operations need a cell bound by Init, and those that change the text also need it active.
 */
#include "grid/controls/gx_currency_control.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "grid/controls/widgets/gx_calculator_popup.h"
#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_child.h"
#include "grid/engine/gx_dib.h"
#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_grid_param.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_styles_map.h"
#include "grid/engine/gx_user_attribute.h"
#include "platform/dib.h"
#include "platform/messages.h"
#include "platform/string_table.h"

const CGXControlClass GXControlClassCGXCurrencyEdit{"CGXCurrencyEdit", &GXControlClassCGXStatic};

namespace {

// Leaves text untouched when the style lacks the attribute, so the caller's earlier content
// survives. An attribute that is present but empty still gives true, which is why callers for whom
// empty matters test for it themselves.
bool Attribute(const CGXStyle& style, unsigned id, std::string& text)
{
    if (!style.GetIncludeUserAttribute(id))
        return false;
    text = style.GetUserAttribute(id).GetValue();
    return true;
}

// The decimal value of an attribute text (leading blanks and a sign allowed, the rest ignored;
// 0 for no digits, kept within the int range).
int DecimalValue(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        minus = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once the value has eleven significant digits the rest are read over without being added,
        // so a long run of digits cannot overflow; the clamp below then brings it into range. For
        // example, "99999999999999" stops at 99999999999 and comes back as 2147483647.
        if (v < 10000000000LL)
            v = v * 10 + (text[i] - '0');
    }
    v = minus ? -v : v;
    return static_cast<int>(std::clamp<long long>(v, -2147483647LL, 2147483647LL));
}

// A stored value (a point before its fractional digits) in the form the cell's format reads: the
// first point becomes the format's decimal separator.
std::string StoredInFormat(const std::string& value, const CGXBCurrencyEdit::Format& format)
{
    std::string local = value;
    // Only the first point is changed: with a comma as separator "1234.5" becomes "1234,5". A
    // format without a separator gets a blank there, so the fractional digits are not simply
    // joined to the whole ones.
    if (std::size_t dot = local.find('.'); dot != std::string::npos)
        local[dot] = format.EffectiveDecimalSeparator() ? format.EffectiveDecimalSeparator() : ' ';
    return local;
}

// The amount of a stored value: read as a stored value first, else as a text in the cell's form
// (a formatted amount stored by other means).
bool ParseStored(const CGXBCurrencyEdit::Format& format, const std::string& value, double& amount,
                 bool& negative)
{
    // The order decides ambiguous texts. With '.' for thousands and ',' for decimals, a stored
    // "1.234" is first tried as "1,234", a little over one; trying the cell's form first could
    // take the point for grouping and give 1234.
    return format.ParseValue(StoredInFormat(value, format), amount, negative) ||
           format.ParseValue(value, amount, negative);
}

} // namespace

namespace {

// The calculator button: the calculator picture (bitmap 20036, 10 × 10 pixels, in the system
// colours) inside a button face, one pixel margin each side and two of frame (16 pixels wide); shown
// only in the focused current cell. Without the picture the plain face still opens the calculator.
class CalculatorButton : public CGXButton {
public:
    using CGXButton::CGXButton;
    void Draw(platform::DrawingContext& dc, bool focused) override
    {
        // The button is part of the cell's edit: shown with it, whichever window has the focus.
        const bool editing = m_pComposite->IsActive() && !m_pComposite->Grid()->IsPrinting();
        if (!(focused || editing) || m_rect.Width() <= 0)
            return;
        const bool pressed = IsFocusChild() && m_bPressed;
        DrawFace(dc, IsFocusChild(), pressed, false);
        std::vector<std::uint8_t> picture;
        if (!GXLoadSysColorBitmap(picture, GXResourceName{20036, {}}))
            return;
        const std::optional<platform::DibInfo> info = platform::ParseDib(picture.data(), picture.size());
        // The picture needs a pixel above and below it: one 10 pixels high is left out of a button
        // lower than 12, and the bare face drawn above stays.
        if (!info || m_rect.Height() < info->height + 2)
            return;
        // Three pixels are the margin and the frame on the left. A pressed button moves its
        // picture one pixel right and down; in a button 18 pixels high the picture starts 4 pixels
        // down, or 5 when pressed.
        const int x = m_rect.left + 3 + (pressed ? 1 : 0);
        const int y = m_rect.top + (m_rect.Height() - info->height) / 2 + (pressed ? 1 : 0);
        dc.StretchDIBits(x, y, info->width, info->height, 0, 0, info->width, info->height, picture.data(),
                         picture.size(), 0x00CC0020 /* SRCCOPY */);
    }
};

constexpr int kCalculatorButtonWidth = 16; // bitmap 10 + margins 1 + 1 + 4

// The whole-number reading of a text as the C run-time reads it (leading blanks, a sign, digits).
long long LeadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        minus = text[i++] == '-';
    long long v = 0;
    // Reading stops adding after 18 significant digits, which still fit a long long. Longer
    // numbers are therefore compared by their first 18 digits.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < 100000000000000000LL)
            v = v * 10 + (text[i] - '0');
    return minus ? -v : v;
}

} // namespace

namespace {
// One maker serves all currency cells of the process; null means that they use the edit control's
// ordinary box.
GXCurrencyEditBoxMaker s_currencyEditBoxMaker = nullptr;
}

void GXSetCurrencyEditBoxMaker(GXCurrencyEditBoxMaker maker)
{
    s_currencyEditBoxMaker = maker;
}

// Gives false and leaves the format alone until Init has bound a cell. The colours have to be set
// after ApplyStyle, because that replaces the whole format. Positive and negative amounts get the
// same text colour, so the sign alone does not change it.
bool CGXCurrencyEdit::GetEditFormat(CGXBCurrencyEdit::Format& format)
{
    if (!m_bInit)
        return false;
    const CGXStyle& style = GetCachedStyle();
    ApplyStyle(format, style);
    format.SetBackgroundColor(style.GetInterior().GetColor());
    format.SetPositiveColor(style.GetTextColor());
    format.SetNegativeColor(style.GetTextColor());
    return true;
}

std::unique_ptr<CGXEditBox> CGXCurrencyEdit::CreateBox()
{
    // The maker needs a grid window to build in and may decline by returning null; in either case
    // the edit control's own box is used, so the cell still gets one.
    if (s_currencyEditBoxMaker && GridWnd())
        if (auto box = s_currencyEditBoxMaker(*GridWnd(), this))
            return box;
    return CGXEditControl::CreateBox();
}

CGXCurrencyEdit::CGXCurrencyEdit(CGXGridCore* grid, unsigned id) : CGXEditControl(grid, id)
{
    AddChild(m_pCalcButton = new CalculatorButton(this));
}

CGXCurrencyEdit::~CGXCurrencyEdit()
{
    // The popup's callback holds this control's pointer, so the popup must be gone before the
    // control is. It is destroyed between the same transition marks that ShowCalculator sets round
    // replacing one.
    if (m_pCalculator) {
        GXSetPopupTransition(true);
        m_pCalculator.reset();
        GXSetPopupTransition(false);
    }
}

// The fourth character of attribute 51046 is the button's switch: "11 0" hides it, "11 1" shows
// it. A missing or empty attribute gives no button. ApplyStyle reads the first three characters of
// the same text.
bool CGXCurrencyEdit::ShowsCalculatorButton(const CGXStyle& style)
{
    if (!style.GetIncludeUserAttribute(51046))
        return false;
    const std::string& text = style.GetUserAttribute(51046).GetValue();
    if (text.empty())
        return false;
    // A non-empty text of another length counts as "11 1".
    return text.size() != 4 || text[3] != '0';
}

GXRect CGXCurrencyEdit::GetCellRect(ROWCOL row, ROWCOL col, const GXRect* rect, const CGXStyle* style)
{
    GXRect r = CGXEditControl::GetCellRect(row, col, rect, style);
    // Only the bound cell gives up room for the button; other cells keep their full width for
    // text. An area from 100 to 150 ends at 134, and one from 100 to 110 shrinks to zero width
    // instead of turning inside out.
    if (IsInitCell(row, col) && ShowsCalculatorButton(style ? *style : GetCachedStyle()))
        r.right = std::max(r.left, r.right - kCalculatorButtonWidth);
    return r;
}

void CGXCurrencyEdit::OnInitChildren(ROWCOL row, ROWCOL col, const GXRect& rect)
{
    // The button stays with the bound cell while the pointer passes over other cells.
    if (m_bInit && !IsInitCell(row, col))
        return;
    // The empty rectangle is what hides the button: its Draw returns at once for a width of zero.
    if (!m_bInit || !ShowsCalculatorButton(GetCachedStyle())) {
        m_pCalcButton->SetRect(GXRect{});
        return;
    }
    // The button stands one pixel inside the cell's right, top and bottom edges. A cell from 100
    // to 150 puts it at 133 to 149; in a cell too narrow for that, its left edge stops one pixel
    // inside the cell.
    m_pCalcButton->SetRect(GXRect{std::max(rect.left + 1, rect.right - 1 - kCalculatorButtonWidth),
                                  rect.top + 1, rect.right - 1, rect.bottom - 1});
}

void CGXCurrencyEdit::Draw(platform::DrawingContext& dc, const GXRect& rect, ROWCOL row, ROWCOL col,
                           const CGXStyle& style, const CGXStyle* standard)
{
    CGXEditControl::Draw(dc, rect, row, col, style, standard);
    if (IsInitCell(row, col))
        DrawChildren(dc, rect, row, col, style);
}

void CGXCurrencyEdit::OnClickedButton(CGXChild* child)
{
    if (child == m_pCalcButton)
        ShowCalculator();
    CGXEditControl::OnClickedButton(child);
}

bool CGXCurrencyEdit::IsCalculatorOpen() const
{
    return m_pCalculator && m_pCalculator->IsOpen();
}

// Gives true only when a new popup was made; an unbound cell, a grid without a window, an open
// calculator or a refused edit gives false. The cell is activated first, so that the amount is
// taken from its edit box.
bool CGXCurrencyEdit::ShowCalculator()
{
    if (!m_bInit || !GridWnd() || IsCalculatorOpen())
        return false;
    if (!IsActive()) {
        if (!OnStartEditing())
            return false;
        SetActive(true);
        Refresh();
    }
    CGXBCurrencyEdit::Format format(false);
    double amount = 0;
    bool negative = false;
    // A text that reads as no amount opens the calculator at 0 instead of keeping it shut.
    if (!ReadBox(format, amount, negative))
        amount = 0;
    const GXRect cell = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    const GXRect origin = GridWnd()->GetWindowRect();
    // The cell rectangle counts from the grid window's corner, so the window's own position is
    // added: a cell at 40 in a window at 300 anchors the popup at 340.
    const GXCalculatorAnchor anchor{cell.left + origin.left, cell.top + origin.top, cell.right + origin.left,
                                    cell.bottom + origin.top};
    // Opening the popup can move the focus, which the grid must not take for leaving the cell. The
    // earlier setting is put back rather than plain false, so a caller that already ignores focus
    // changes keeps doing so.
    const bool ignored = m_pGrid->IsIgnoringFocusChange();
    m_pGrid->SetIgnoreFocusChange(true);
    GXSetPopupTransition(true);
    // A calculator that has closed is still held here, since IsCalculatorOpen looks at its state
    // and not just at the pointer. It is destroyed before its successor is created.
    m_pCalculator.reset();
    m_pCalculator = GXCreateCalculatorPopup(GridWnd()->GetHandle(), anchor, negative ? -amount : amount,
                                            [this](const std::string& entry) { OnCalculatorResult(entry); });
    GXSetPopupTransition(false);
    m_pGrid->SetIgnoreFocusChange(ignored);
    return m_pCalculator != nullptr;
}

// Takes the calculator's entry as if it had been typed over the whole amount. An unbound or
// read-only cell ignores it and answers true; false means that editing could not start or that the
// entry was not accepted.
bool CGXCurrencyEdit::OnCalculatorResult(const std::string& entry)
{
    if (!m_bInit || IsReadOnly())
        return true;
    if (!IsActive()) {
        if (!OnStartEditing())
            return false;
        SetActive(true);
    }
    if (!BeginEdit())
        return false;
    // The calculator writes a point; the cell reads its own decimal separator.
    std::string local = entry;
    // The separator can be read only after BeginEdit, which gives m_editing the bound cell's
    // format; before that it may hold the format of an earlier edit.
    const char separator = m_editing.GetFormat().EffectiveDecimalSeparator();
    if (std::size_t dot = local.find('.'); dot != std::string::npos)
        local[dot] = separator ? separator : ' ';
    const std::string before = m_editing.Text();
    if (!m_editing.SetText(local))
        return false;
    m_editing.SetSel(-1, 0);
    const int d = m_editing.GetFormat().FindDecimalSeparator(m_editing.Text());
    // The caret goes in front of the decimal separator, or to the end when there is none, so
    // further digits extend the whole part.
    m_editing.SetCaret(d >= 0 ? d : static_cast<int>(m_editing.Text().size()));
    // The added byte makes the two texts differ even if the result equals the old amount:
    // "5.00\x01" against "5.00". EndEdit therefore rewrites the box and reports the change.
    EndEdit(before + "\x01"); // always written: the cell becomes modified
    SetModify(true);
    Refresh();
    return true;
}

bool CGXCurrencyEdit::OnEditSysKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    // The key counts as handled whether or not the calculator opened, so Alt+Down in a cell with
    // the button does not reach the base class.
    if (key == 0x28 && m_bInit && ShowsCalculatorButton(GetCachedStyle()))
        return ShowCalculator() || true;
    return CGXEditControl::OnEditSysKeyDown(key, repeat, flags);
}

bool CGXCurrencyEdit::OnGridSysKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    if (key == 0x26 && m_bInit) {
        // Alt+Up gives the edit the keyboard; an inactive cell is edited first (its edit is shown
        // and takes the focus from the grid window as it is drawn).
        if (!IsActive()) {
            if (!OnStartEditing())
                return false;
            SetActive(true);
            Refresh();
        }
        CGXEditBox* box = GetEditBox();
        // A box that is hidden or already has the focus is left alone. As with the calculator, the
        // move is hidden from the grid, which would otherwise see its window losing the focus.
        if (box && box->IsVisible() && !box->HasFocus()) {
            const bool ignoring = m_pGrid->IsIgnoringFocusChange();
            m_pGrid->SetIgnoreFocusChange(true);
            box->SetFocus();
            m_pGrid->SetIgnoreFocusChange(ignoring);
        }
        return false;
    }
    if (key == 0x28 && m_bInit) {
        // Alt+Down on the current cell edits it, shows its edit at once and opens the calculator
        // when the cell has the button. The key is left to the grid, which does nothing with it.
        if (!IsActive()) {
            if (!OnStartEditing())
                return false;
            SetActive(true);
        }
        Refresh();
        if (GridWnd())
            GridWnd()->UpdateWindow();
        if (ShowsCalculatorButton(GetCachedStyle()))
            ShowCalculator();
        return false;
    }
    return CGXEditControl::OnGridSysKeyDown(key, repeat, flags);
}

// Maps a point to an editor position in the shown text, or -1 when there is no box, no measuring
// context, no text or no hit. The text, rectangle, alignment and zoomed font have to agree with
// the drawn cell, or the caret lands beside the character clicked.
int CGXCurrencyEdit::CalcCharFromPoint(int x, int y)
{
    if (!m_bInit || !m_pEdit)
        return -1;
    const CGXStyle& style = GetCachedStyle();
    // An empty cell that has not been edited has no character to hit; an edited one goes on,
    // because its box may hold text that the style does not have yet.
    if (!GetModify() && (!style.Includes(GX_VALUE) || style.GetValue().empty()))
        return -1;
    std::unique_ptr<platform::DrawingContext> dc = m_pEdit->CreateMeasureContext();
    if (!dc)
        return -1;
    std::string text;
    if (m_bActive)
        text = m_pBox->GetText();
    else
        GetControlText(text, m_nRow, m_nCol, nullptr, style);
    const GXRect cell = m_pGrid->CalcRectFromRowCol(m_nRow, m_nCol);
    const GXRect rect = GetCellRect(m_nRow, m_nCol, &cell, &style);
    const unsigned h = style.GetHorizontalAlignment(), v = style.GetVerticalAlignment();
    unsigned format = platform::DT_NOPREFIX | (h == 1   ? platform::DT_CENTER
                                               : h == 2 ? platform::DT_RIGHT
                                                        : 0);
    format |= v == platform::DT_VCENTER  ? platform::DT_VCENTER
              : v == platform::DT_BOTTOM ? platform::DT_BOTTOM
                                         : 0;
    format |= style.GetWrapText() ? platform::DT_WORDBREAK : platform::DT_SINGLELINE;
    const platform::Font old = dc->SelectFont(GXPlatformFont(style.GetFont(), m_pGrid->GetZoom()));
    const int index =
        GXGetDrawingAndFormatting()->GetCharIndexAtPoint(*dc, text, -1, GXToRect(rect), format, x, y);
    dc->SelectFont(old);
    // Hit testing answers in bytes and the editor counts positions. The two part as soon as a
    // character of several bytes, such as some currency signs, stands before the point.
    return index < 0 ? -1 : GXEditPosFromByte(text, static_cast<std::size_t>(index));
}

bool CGXCurrencyEdit::FindText(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col, bool current,
                               bool select)
{
    const bool active = IsInitCell(row, col) && IsActive() && GetEditBox();
    CGXBCurrencyEdit::Format format(false);
    CGXStyle composed;
    if (active) {
        ApplyStyle(format, GetCachedStyle());
    } else {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        ApplyStyle(format, composed);
    }
    std::string search = state.strFindUpper;
    // The search text arrives in upper case, so the symbol is raised too before it is compared: a
    // symbol "kr" is found at the start of "KR 12".
    std::string symbol = format.symbol;
    for (char& c : symbol)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!m_bNumericSearch) {
        // A search for "$12" in the edited cell looks for "12".
        if (!active || symbol.empty() || search.rfind(symbol, 0) != 0 || search.size() == symbol.size())
            return CGXEditControl::FindText(state, row, col, current, select);
        CGXFindReplaceState stripped = state;
        stripped.strFindUpper = search.substr(symbol.size());
        return CGXEditControl::FindText(stripped, row, col, current, select);
    }
    // Numbers: equal non-zero whole numbers match; the edited cell does not match twice in one row.
    // Both texts are read as amounts of the cell's format (so "$1,234.50" is 1234, not the 1 that
    // reading the digits up to the separator would give).
    std::string text;
    if (active)
        text = GetEditBox()->GetText();
    else
        GetControlText(text, row, col, nullptr, composed);
    if (!NumbersMatch(format, search, text))
        return false;
    if (active) {
        // A numeric match covers the whole amount, so finding it again in the same row would keep
        // the search on this cell. Remembering the row makes the second try fail and lets the
        // search move on.
        if (m_nLastFoundRow == row)
            return false;
        m_nLastFoundRow = row;
        if (select)
            GetEditBox()->SetSel(0, -1);
        return true;
    }
    m_nLastFoundRow = row;
    if (select) {
        m_pGrid->ScrollCellInView(row, col, GX_UPDATENOW, false);
        m_pGrid->SetCurrentCell(row, col, GX_SMART | GX_CC_NOFOCUS);
        // Moving the current cell can fail or leave another cell bound, so the binding is checked
        // again before the box is activated and its text selected.
        if (IsInitCell(row, col) && GetEditBox()) {
            SetActive(true);
            GetEditBox()->SetSel(0, -1);
            Refresh();
        }
    }
    return true;
}

// Compares whole parts with their signs: a search for "12" matches 12.75 but not -12. A search
// that reads as zero matches nothing, which also keeps words without digits from matching empty
// cells.
bool CGXCurrencyEdit::NumbersMatch(const CGXBCurrencyEdit::Format& format, const std::string& search,
                                   const std::string& text)
{
    auto whole = [&format](const std::string& t) -> long long {
        double amount = 0;
        bool negative = false;
        // Amounts of 9e18 and above, and NaN, fail this test; converting them to long long would
        // be undefined. They fall back to the leading digits of the text, as do texts that are no
        // amount.
        if (!format.ParseValue(t, amount, negative) || !(amount < 9e18))
            return LeadingInteger(t);
        const auto v = static_cast<long long>(amount);
        return negative ? -v : v;
    };
    const long long wanted = whole(search);
    return wanted != 0 && whole(text) == wanted;
}

// Registers the same seven attributes that ApplyStyle reads. Choice lists are set only when their
// resource string is found; without it the attribute is registered all the same. The last four are
// registered without a style of their own.
void CGXCurrencyEdit::RegisterUserAttributes(CGXStylesMap& map)
{
    CGXStyle attributes;
    attributes.SetControl(52535).SetUserAttribute(51023, "##AAAA#");
    map.AddUserAttribute(51046, &attributes);
    CGXStyle positive;
    positive.SetControl(52532);
    if (const std::string* choices = platform::FindResourceString(20065))
        positive.SetChoiceList(*choices);
    map.AddUserAttribute(51047, &positive);
    CGXStyle negative;
    negative.SetControl(52532);
    if (const std::string* choices = platform::FindResourceString(20064))
        negative.SetChoiceList(*choices);
    map.AddUserAttribute(51048, &negative);
    for (unsigned id : {51049u, 51050u, 51054u, 51045u})
        map.AddUserAttribute(id, nullptr);
}

void CGXCurrencyEdit::ApplyStyle(CGXBCurrencyEdit::Format& f, const CGXStyle& style) const
{
    // The caller's format is replaced first, so nothing is carried over from another cell and an
    // absent attribute leaves the default in place.
    f = CGXBCurrencyEdit::Format(true);
    f.keepLowDigits = m_bDecimalShiftIn ? 1 : 0;
    f.padBeforeGrouping = m_bPaddingOption ? 1 : 0;
    std::string text;
    if (Attribute(style, 51046, text) && !text.empty()) {
        if (text.size() != 4)
            text = "11 1";
        f.leadingZero = text[0] - '0';
        f.separatorLine = text[1] - '0';
        f.SetPaddingChar(text[2]);
    }
    if (Attribute(style, 51047, text))
        f.positivePattern = DecimalValue(text);
    if (Attribute(style, 51048, text))
        f.negativePattern = DecimalValue(text);
    if (Attribute(style, 51049, text))
        f.integerWidth = DecimalValue(text);
    if (Attribute(style, 51050, text))
        f.fractionalDigits = DecimalValue(text);
    // A text beginning with '0' stands for no symbol, which sets it apart from a missing
    // attribute, where the default symbol stays.
    if (Attribute(style, 51054, text))
        f.symbol = (!text.empty() && text[0] == '0') ? std::string() : text;
    // Thousands separator first, decimal separator second: ".," groups with points and has a
    // decimal comma, and "0," does not group at all. A text that is not exactly two characters
    // counts as ",.".
    if (Attribute(style, 51045, text)) {
        // Two characters, each however many bytes it takes.
        const std::size_t first = GXFirstCharLength(text);
        const std::size_t second = GXFirstCharLength(std::string_view(text).substr(first));
        if (first == 0 || second == 0 || first + second != text.size())
            text = ",.";
        const std::string thousands = text.substr(0, GXFirstCharLength(text));
        f.thousandsSeparator = thousands == "0" ? std::string() : thousands;
        // The decimal separator is one byte: one written with more takes '.', as the locale's does.
        const std::string_view decimal = std::string_view(text).substr(thousands.size());
        f.decimalSeparator = decimal.size() == 1 ? decimal[0] : '.';
    }
}

// Writes the stored form whatever the cell's separators are: 1234.5 with the negative flag and two
// fractional digits gives "-1234.50". The sign comes from the flag alone, as the amount is made
// absolute first. An infinity or NaN is written as zero.
std::string CGXCurrencyEdit::ValueText(double amount, bool negative, const CGXBCurrencyEdit::Format& format)
{
    // The largest double has 309 digits before the point, which leaves about 90 for the fraction.
    // If the digits do not fit, to_chars reports an error and "0" is used.
    char buffer[400];
    double v = std::isfinite(amount) ? std::fabs(amount) : 0.0;
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed,
                                   format.EffectiveFractionalDigits());
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
    if (negative)
        text.insert(0, 1, '-');
    return text;
}

// The base class binds the cell first, since the children, the cached style and activation depend
// on it. The modified flag is cleared last, so that starting the edit at once does not make an
// untouched cell look changed.
void CGXCurrencyEdit::Init(ROWCOL row, ROWCOL col)
{
    CGXEditControl::Init(row, col);
    InitChildrenAtCell();
    CGXGridParam* param = m_pGrid->GetParam();
    if (param && (param->m_wActivateCell & 4) && !IsActive() && OnStartEditing())
        SetActive(true);
    SetModify(false);
}

// The amount comes without its sign, which is in negative; callers must use both. The format is
// filled even when the text cannot be read.
bool CGXCurrencyEdit::ReadBox(CGXBCurrencyEdit::Format& format, double& amount, bool& negative)
{
    ApplyStyle(format, GetCachedStyle());
    std::string text;
    if (!CGXEditControl::GetCurrentText(text))
        return false;
    return format.ParseValue(text, amount, negative);
}

bool CGXCurrencyEdit::GetValue(std::string& text)
{
    if (!m_bInit)
        return false;
    CGXBCurrencyEdit::Format format(false);
    double amount = 0;
    bool negative = false;
    if (!ReadBox(format, amount, negative))
        return false;
    // A fixed integer width stores what the cell shows.
    amount = format.ReduceToWidth(amount);
    text = ValueText(amount, negative, format);
    return true;
}

bool CGXCurrencyEdit::OnValidate()
{
    // Only a changed edit is parsed. Text that is no amount is refused here, before the base class
    // checks and before Store is asked to write it.
    if (IsActive() && GetModify()) {
        CGXBCurrencyEdit::Format format(false);
        double amount = 0;
        bool negative = false;
        if (!ReadBox(format, amount, negative))
            return false;
    }
    return CGXEditControl::OnValidate();
}

bool CGXCurrencyEdit::Store()
{
    // An unbound or unchanged cell has nothing to write and counts as stored.
    if (!m_bInit || !GetModify())
        return true;
    std::string value;
    if (!GetValue(value))
        return true;
    // The value has been taken from the box by now, so the cell can be deactivated. The modified
    // flag goes only once the grid has accepted the value; after a refusal the change still counts
    // as pending.
    SetActive(false);
    const bool ok =
        m_pGrid->SetValueRange(CGXRange(m_nRow, m_nCol, m_nRow, m_nCol), value, 0, 0, GX_INVALIDATE);
    if (ok)
        SetModify(false);
    return ok;
}

// Fills text in each case, but gives true only for an amount. A stored "1234.5" in a cell with a
// decimal comma becomes "1234,5" when passed as value, and the fully formatted amount when taken
// from the style.
bool CGXCurrencyEdit::GetControlText(std::string& text, ROWCOL, ROWCOL, const std::string* value,
                                     const CGXStyle& style)
{
    const std::string raw = value ? *value : style.GetValue();
    if (raw.empty()) {
        text.clear();
        return false;
    }
    CGXBCurrencyEdit::Format format(false);
    ApplyStyle(format, style);
    double amount = 0;
    bool negative = false;
    const std::string local = StoredInFormat(raw, format);
    if (!format.ParseValue(local, amount, negative)) {
        text = raw; // not an amount: shown as it is
        return false;
    }
    // A raw value given by the caller comes back as it was, with the cell's decimal separator; the
    // cell's own value is shown formatted.
    if (value)
        text = local;
    else
        format.FormatValue(amount, text, negative);
    return true;
}

// Goes back from the cell's form to the stored one: "$1,234.5" becomes "1234.50" in a dollar
// format with two fractional digits. Empty text stays empty and succeeds; text that is no amount
// fails and is left as it was.
bool CGXCurrencyEdit::ConvertControlTextToValue(std::string& text, ROWCOL row, ROWCOL col,
                                                const CGXStyle* style)
{
    CGXStyle composed;
    if (!style) {
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        style = &composed;
    }
    if (text.empty())
        return true;
    CGXBCurrencyEdit::Format format(false);
    ApplyStyle(format, *style);
    double amount = 0;
    bool negative = false;
    if (!format.ParseValue(text, amount, negative))
        return false;
    text = ValueText(amount, negative, format);
    return true;
}

void CGXCurrencyEdit::GetSortKey(ROWCOL, ROWCOL, const CGXSortInfo&, const CGXStyle& style, std::string& text)
{
    text = style.GetValue();
    if (text.empty())
        return;
    CGXBCurrencyEdit::Format format(false);
    ApplyStyle(format, style);
    double amount = 0;
    bool negative = false;
    // Amounts stored in different ways get the same key: "1234.5" and "$1,234.50" both give
    // "1234.50" in a matching format. Text that is no amount sorts by itself.
    if (ParseStored(format, text, amount, negative))
        text = ValueText(amount, negative, format);
}

bool CGXCurrencyEdit::OnGridKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    // Space on the current cell turns the sign of its amount.
    if (key == 32 && m_bInit && !IsActive() && HasWindow() &&
        !(GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_CONTROL)))) {
        if (IsReadOnly() || !OnStartEditing())
            return true;
        CGXBCurrencyEdit::Format format(false);
        ApplyStyle(format, GetCachedStyle());
        double amount = 0;
        bool negative = false;
        // The amount is read from the grid, as the cell is not being edited yet. It is formatted
        // with the opposite sign and put into the activated edit, so it reaches the grid only when
        // the cell is stored.
        if (ParseStored(format, m_pGrid->GetValueRowCol(m_nRow, m_nCol), amount, negative)) {
            std::string shown;
            format.FormatValue(amount, shown, !negative);
            SetActive(true);
            SetCurrentText(shown);
            SetModify(true);
        }
        return true;
    }
    if (key == 46) // Delete: the grid clears the cell
        return false;
    return CGXEditControl::OnGridKeyDown(key, repeat, flags);
}

void CGXCurrencyEdit::SetCurrentText(const std::string& text)
{
    CGXEditBox* box = GetEditBox();
    if (!m_bInit || !box) {
        CGXEditControl::SetCurrentText(text);
        return;
    }
    if (!IsActive())
        SetActive(true);
    // The text is checked after activation, so a refused one leaves the cell in editing with its
    // old content.
    if (!ValidateString(text))
        return;
    CGXBCurrencyEdit::Format format(false);
    ApplyStyle(format, GetCachedStyle());
    double amount = 0;
    bool negative = false;
    // The text is parsed and formatted again, so the box shows "1234.5" grouped and with the
    // cell's number of fractional digits.
    if (format.ParseValue(text, amount, negative)) {
        std::string shown;
        format.FormatValue(amount, shown, negative);
        box->SetText(shown);
    }
    box->SetModify(true);
    OnModifyCell();
}

bool CGXCurrencyEdit::StoreStyle(ROWCOL row, ROWCOL col, const CGXStyle* style, int modifyType, int kind,
                                 const CGXStyle* composed)
{
    // The amount the edit shows before the cell's style changes.
    CGXEditBox* box = GetEditBox();
    const bool bound = IsInitCell(row, col) && box;
    const bool modified = bound && GetModify();
    CGXBCurrencyEdit::Format before(false);
    double amount = 0;
    bool negative = false;
    // This must come before the base class stores the style: the box's text is in the old format,
    // and parsing it with new separators could give another amount.
    const bool shown = bound && ReadBox(before, amount, negative);
    if (!CGXEditControl::StoreStyle(row, col, style, modifyType, kind, composed))
        return false;
    if (!m_pGrid->IsCurrentCell(row, col) || !style || (modifyType != gxOverride && modifyType != gxApplyNew))
        return true;
    // A value written over an unchanged edit, or a new control type, makes the shown text
    // obsolete, so the edit starts again from the cell. A changed edit is not dropped for a value
    // alone.
    if ((style->Includes(GX_VALUE) && !modified) || style->Includes(GX_CONTROL)) {
        Reset();
        return true;
    }
    bool currency = false;
    for (unsigned id : {51046u, 51047u, 51048u, 51049u, 51050u})
        currency = currency || style->GetIncludeUserAttribute(id);
    if (!shown || !IsInitCell(row, col) || (!currency && !modified))
        return true;
    // The edited amount stays, in the form the new attributes give.
    CGXBCurrencyEdit::Format format(false);
    GetEditFormat(format);
    std::string text;
    format.FormatValue(amount, text, negative);
    box->SetText(text);
    // Set after the text, so that showing the amount in another form neither marks the cell as
    // changed nor loses an edit still pending.
    box->SetModify(modified);
    return true;
}

bool CGXCurrencyEdit::ReplaceAll(const CGXFindReplaceState& state, ROWCOL row, ROWCOL col)
{
    CGXBCurrencyEdit::Format format(false);
    std::string text;
    std::size_t from = 0;
    const bool active = IsInitCell(row, col) && IsActive() && GetEditBox();
    if (active) {
        ApplyStyle(format, GetCachedStyle());
        text = GetEditBox()->GetText();
        int start = 0, end = 0;
        GetEditBox()->GetSel(start, end);
        // In the edited cell replacing begins where the selection starts and leaves the text
        // before it alone. Positions become bytes because the replacement works on the string.
        from = GXEditByteFromPos(text, std::min(start, end));
    } else {
        CGXStyle composed;
        m_pGrid->ComposeStyleRowCol(row, col, &composed);
        ApplyStyle(format, composed);
        GetControlText(text, row, col, nullptr, composed);
        // An empty cell counts as "0", which lets a replacement of zero fill it.
        if (text.empty())
            text = "0";
    }
    if (m_bNumericSearch) {
        // Numbers: an equal whole number replaces the amount by the replacement (a replacement
        // that reads as no amount replaces nothing).
        double amount = 0;
        bool negative = false;
        if (!NumbersMatch(format, state.strFindUpper, text) ||
            !format.ParseValue(state.strReplace, amount, negative))
            return false;
        // In the edited cell the replacement goes through the box and stays an edit to be stored;
        // other cells are written to the grid directly.
        if (active) {
            GetEditBox()->SetSel(0, -1);
            return ReplaceSel(state.strReplace);
        }
        return m_pGrid->SetValueRange(CGXRange(row, col, row, col), ValueText(amount, negative, format), 0, 0,
                                      GX_UPDATENOW);
    }
    std::string replacement = state.strReplace;
    const char separator = format.EffectiveDecimalSeparator();
    // Keeps the decimal separator that the search would swallow. Replacing "5." by "7" in "15.20"
    // gives "17.20"; without the added separator it would be "1720".
    if (separator != 0 && state.strFindUpper.find(separator) != std::string::npos &&
        replacement.find(separator) == std::string::npos)
        replacement += separator;
    int count = 0;
    const std::string replaced =
        ReplaceAllText(text, state.strFindUpper, replacement, state.bCase, from, &count);
    double amount = 0;
    bool negative = false;
    // The result must still be an amount in the cell's format; otherwise nothing is written and
    // the cell keeps its old value.
    if (count == 0 || !format.ParseValue(replaced, amount, negative))
        return false;
    const std::string value = ValueText(amount, negative, format);
    const bool ok = m_pGrid->SetValueRange(CGXRange(row, col, row, col), value, 0, 0, GX_UPDATENOW);
    // Writing to the grid can rebind or end the edit, so both are checked again before the box is
    // given the new value.
    if (ok && active && IsInitCell(row, col) && IsActive())
        SetValue(value);
    return ok;
}

// Loads m_editing from the box: the format first, then text, selection and caret. It fails for an
// unbound, inactive or read-only cell, and then m_editing must not be used. Each success is
// followed by an EndEdit when the text is to be written back.
bool CGXCurrencyEdit::BeginEdit()
{
    CGXEditBox* box = GetEditBox();
    if (!m_bInit || !IsActive() || !box || IsReadOnly())
        return false;
    CGXBCurrencyEdit::Format format(false);
    ApplyStyle(format, GetCachedStyle());
    m_editing.SetFormat(format);
    const std::string text = box->GetText();
    // Text that the format cannot read is replaced by an empty entry, so typing starts a new
    // amount.
    if (!m_editing.SetText(text))
        m_editing.SetText("");
    int a = 0, b = 0;
    box->GetSel(a, b);
    // The box reports its selection in positions, so its length is needed in positions too before
    // the two can be compared.
    const int length = GXEditPosFromByte(text, text.size());
    const std::string& shown = m_editing.Text();
    if (text != shown) {
        // The box held another form (an empty cell, a value not yet formatted): all of it counts as selected.
        m_editing.SetSel(0, -1);
    } else if (a != b && std::min(a, b) == 0 && std::max(a, b) >= length) {
        m_editing.SetSel(0, -1);
    } else {
        // The selection is dropped before the caret is placed at its end b. m_editing counts
        // bytes, so each position is converted against the text it belongs to.
        m_editing.SetSel(-1, 0);
        m_editing.SetCaret(static_cast<int>(GXEditByteFromPos(shown, b)));
        if (a != b)
            m_editing.SetSel(static_cast<int>(GXEditByteFromPos(shown, a)),
                             static_cast<int>(GXEditByteFromPos(shown, b)));
    }
    return true;
}

void CGXCurrencyEdit::EndEdit(const std::string& before)
{
    CGXEditBox* box = GetEditBox();
    const std::string& shown = m_editing.Text();
    const int caret = GXEditPosFromByte(shown, static_cast<std::size_t>(m_editing.Caret()));
    // The second test catches a box whose text BeginEdit has already put into the cell's form,
    // where the key itself changed nothing. If both texts agree, only the caret moves and the cell
    // is not marked modified.
    if (shown != before || box->GetText() != shown) {
        box->SetText(shown);
        box->SetModify(true);
        OnModifyCell();
    }
    box->SetSel(caret, caret);
}

bool CGXCurrencyEdit::OnEditKeyDown(unsigned key, unsigned repeat, unsigned flags)
{
    if (key == 113 && m_bInit && ShowsCalculatorButton(GetCachedStyle())) { // F2
        ShowCalculator();
        return true;
    }
    const bool ctrl = GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_CONTROL));
    const bool shift = GridWnd() && GridWnd()->IsKeyDown(static_cast<int>(platform::VK_SHIFT));
    // BeginEdit stands last because it loads m_editing, which should happen only for keys handled
    // here. With Ctrl, with Shift+Delete, or when the cell cannot be edited, the base class gets
    // the key.
    if ((key == 8 || (key == 46 && !shift)) && !ctrl && BeginEdit()) {
        const std::string before = m_editing.Text();
        if (key == 8)
            m_editing.DeleteBackward();
        else
            m_editing.DeleteForward();
        EndEdit(before);
        return true;
    }
    return CGXEditControl::OnEditKeyDown(key, repeat, flags);
}

// True lets the box take the character itself; false means it was dealt with or dropped. Printable
// text is not passed on, because m_editing has to keep the amount's form.
bool CGXCurrencyEdit::FilterChar(const std::string& text, unsigned, unsigned)
{
    if (text.empty() || text == "\r" || text == "\n")
        return false;
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 32)
        return text[0] != 8; // Backspace is a key of its own
    if (!BeginEdit())
        return false;
    const std::string before = m_editing.Text();
    // Each character is used or skipped by itself, so "$12.5" enters 1, 2, the decimal key and 5.
    // A point works as the decimal key even in a cell with a decimal comma, which suits numeric
    // keypads.
    for (char c : text) {
        if (c >= '0' && c <= '9')
            m_editing.InsertText(std::string(1, c));
        else if (c == '-')
            m_editing.ToggleSign();
        else if (c == m_editing.GetFormat().EffectiveDecimalSeparator() || c == '.')
            m_editing.DecimalKey();
    }
    EndEdit(before);
    return false;
}

bool CGXCurrencyEdit::OnGridChar(const std::string& text, unsigned repeat, unsigned flags)
{
    if (text.size() > 1)
        return OnGridCharString(text, repeat, flags);
    CGXEditBox* box = GetEditBox();
    if (text.empty() || !box)
        return false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 32 || c == 127)
        return false;
    // The first character typed on an inactive cell starts the edit. It does so only once the
    // character is known to be printable, so control keys do not open the cell.
    if (!IsActive()) {
        if (IsReadOnly() || !OnStartEditing())
            return false;
        SetActive(true);
        box->SetSel(0, -1); // the typed character replaces the whole amount
    }
    // The answer is not needed: FilterChar has already written the new text to the box through
    // EndEdit, and the character counts as handled.
    FilterChar(text, repeat, flags);
    Refresh();
    return true;
}

bool CGXCurrencyEdit::OnGridCharString(const std::string&, unsigned, unsigned)
{
    // A character of several bytes can be no digit, sign or decimal separator, as the separator is
    // a single byte. It is swallowed, so it neither starts an edit nor goes on to the grid.
    return true;
}

bool CGXCurrencyEdit::OnGridDoubleByteChar(const std::string& text, unsigned repeat, unsigned flags)
{
    return OnGridCharString(text, repeat, flags);
}
