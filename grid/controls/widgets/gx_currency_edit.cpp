/*
 * Edits a money amount as text. Typing and deleting build a changed copy of the text and pass it
 * to Store, which parses it and, on success, rewrites amount, sign and text in canonical form. As
 * reformatting can add or drop separators, each edit places the caret only after Store, counting
 * from the text's end, by digit index or from the decimal separator. SetAmount, SetFormat and
 * ToggleSign go the other way, producing the text from the stored amount and sign.
 */
#include "grid/controls/widgets/gx_currency_edit.h"

#include "grid/controls/widgets/gx_currency_format.h"

#include <algorithm>

namespace {

// A plain ASCII range test does not depend on the locale and, unlike std::isdigit, needs no cast
// for negative char values.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int CountDigits(std::string_view s)
{
    return static_cast<int>(std::count_if(s.begin(), s.end(), IsDigit));
}

} // namespace

CGXBCurrencyEdit::CGXBCurrencyEdit(const Format& format) : m_format(std::make_unique<Format>(format))
{
    m_format->FormatValue(0, m_text, false);
}

// Defined here because unique_ptr needs the complete Format to delete it, and the class header
// only declares that type.
CGXBCurrencyEdit::~CGXBCurrencyEdit() = default;

bool CGXBCurrencyEdit::SetText(std::string_view text)
{
    // Parsing goes into locals, so a text that is refused leaves amount, sign, text and caret as
    // they were.
    double amount = 0;
    bool negative = false;
    if (!m_format->ParseValue(text, amount, negative))
        return false;
    m_amount = amount;
    m_negative = negative;
    m_format->FormatValue(m_amount, m_text, m_negative);
    m_caret = std::min(m_caret, static_cast<int>(m_text.size()));
    return true;
}

void CGXBCurrencyEdit::SetAmount(double amount, bool negative)
{
    m_amount = amount;
    m_negative = negative;
    m_format->FormatValue(m_amount, m_text, m_negative);
    m_caret = std::min(m_caret, static_cast<int>(m_text.size()));
}

// The text holds only until something formats again: SetFormat with a different format or
// ToggleSign rebuilds it from the stored amount, while typing and deleting parse the raw text
// itself.
void CGXBCurrencyEdit::SetRawText(std::string_view text)
{
    m_text = std::string(text);
    m_caret = std::min(m_caret, static_cast<int>(m_text.size()));
}

void CGXBCurrencyEdit::SetFormat(const Format& format)
{
    if (!m_format->IsDifferent(format))
        return;
    m_format->Assign(format);
    m_format->FormatValue(m_amount, m_text, m_negative);
    m_caret = std::min(m_caret, static_cast<int>(m_text.size()));
}

void CGXBCurrencyEdit::SetCaret(int index)
{
    // An index outside the text is ignored rather than clamped; the position after the last
    // character is allowed.
    if (index >= 0 && index <= static_cast<int>(m_text.size()))
        m_caret = index;
}

// Clearing the selection leaves the caret alone, while the other two forms move it to the
// selection's end. The start may lie after the end: (5, 2) keeps 5 as anchor and puts the caret at
// 2, so readers order the ends with min and max. Ends outside the text change nothing.
void CGXBCurrencyEdit::SetSel(int start, int end)
{
    const int length = static_cast<int>(m_text.size());
    if (start == -1 && end == 0) {
        m_selStart = -1;
        m_selEnd = 0;
    } else if (start == 0 && end == -1) {
        m_selStart = 0;
        m_selEnd = -1;
        m_caret = length;
    } else if (std::min(start, end) >= 0 && std::max(start, end) <= length) {
        m_selStart = start;
        m_selEnd = end;
        m_caret = end;
    }
}

bool CGXBCurrencyEdit::HasSelection() const
{
    if (m_selStart == 0 && m_selEnd == -1)
        return true;
    return m_selStart >= 0 && m_selStart != m_selEnd;
}

std::string CGXBCurrencyEdit::GetSelectedText() const
{
    if (!HasSelection())
        return {};
    // Has to come before the min and max below, which would turn the pair (0, -1) into the range
    // -1 to 0.
    if (IsEverythingSelected())
        return m_text;
    const int lo = std::min(m_selStart, m_selEnd), hi = std::max(m_selStart, m_selEnd);
    return m_text.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
}

std::string CGXBCurrencyEdit::GetReplacedText(std::string_view insert) const
{
    if (!HasSelection())
        return m_text;
    if (IsEverythingSelected())
        return std::string(insert);
    const int lo = std::min(m_selStart, m_selEnd), hi = std::max(m_selStart, m_selEnd);
    return m_text.substr(0, static_cast<std::size_t>(lo)) + std::string(insert) +
           m_text.substr(static_cast<std::size_t>(hi));
}

// Writes extends only when there is a partial selection and a number is found, so the caller must
// initialise it.
bool CGXBCurrencyEdit::IsNumberSelected(bool* extends) const
{
    if (IsEverythingSelected())
        return true;
    if (!HasSelection())
        return false;
    int first = 0, last = 0;
    if (!m_format->FindNumber(m_text, first, last))
        return false;
    const int lo = std::min(m_selStart, m_selEnd), hi = std::max(m_selStart, m_selEnd);
    // The selection's end is exclusive but last is inclusive, hence hi - 1. With first 1 and last
    // 5, the selection 1 to 6 covers the number exactly, while 0 to 6 also reaches beyond it.
    if (extends)
        *extends = lo < first || hi - 1 > last;
    return lo <= first && hi >= last;
}

// Leaves caret and selection untouched; both are the caller's task, also when the text was refused
// and m_text is still the old one.
void CGXBCurrencyEdit::Store(const std::string& text)
{
    double amount = 0;
    bool negative = false;
    if (!m_format->ParseValue(text, amount, negative))
        return;
    m_amount = amount;
    m_negative = negative;
    m_format->FormatValue(m_amount, m_text, m_negative);
}

void CGXBCurrencyEdit::KeepCaretOnNumber()
{
    int first = 0, last = 0;
    if (!m_format->FindNumber(m_text, first, last))
        return;
    // The place just after the last digit counts as on the number: with first 1 and last 5, carets
    // 1 to 6 stay.
    if (m_caret >= first && m_caret <= last + 1)
        return;
    const int d = m_format->FindDecimalSeparator(m_text);
    if (m_format->integerWidth == 0)
        m_caret = d >= 0 ? d + 1 : 0;
    else
        m_caret = d >= 0 ? d : last + 1;
}

// Unlike KeepCaretOnNumber, this leaves a caret before the number where it is and only pulls back
// one beyond last + 1.
void CGXBCurrencyEdit::LimitCaret()
{
    int first = 0, last = 0;
    if (m_format->FindNumber(m_text, first, last))
        m_caret = std::min(m_caret, last + 1);
    m_caret = std::clamp(m_caret, 0, static_cast<int>(m_text.size()));
}

// Together with DigitsBefore this carries a position across reformatting, since a digit's rank
// survives when grouping moves its index. In "1,234" digit 1 is at index 2, and DigitsBefore(2) is
// 1.
int CGXBCurrencyEdit::DigitIndex(int n) const
{
    for (int i = 0, seen = 0; i < static_cast<int>(m_text.size()); ++i) {
        if (IsDigit(m_text[i]) && seen++ == n)
            return i;
    }
    return -1;
}

int CGXBCurrencyEdit::DigitsBefore(int index) const
{
    return CountDigits(
        std::string_view(m_text).substr(0, std::clamp(index, 0, static_cast<int>(m_text.size()))));
}

void CGXBCurrencyEdit::InsertText(std::string_view typed)
{
    KeepCaretOnNumber();
    // Store overwrites m_text, and the caret steps at the end need the old length.
    const std::string old = m_text;
    int first = -1, last = -1;
    m_format->FindNumber(old, first, last);
    const int d = m_format->FindDecimalSeparator(old);
    const int w = m_format->integerWidth;
    const int n = m_format->EffectiveFractionalDigits();
    int caret = m_caret;

    if (HasSelection()) {
        const bool all = IsEverythingSelected();
        // Remembers the caret by its distance from the end, which the replacement does not alter.
        // Typing 9 over 1 to 3 in "1234.50" gives distance 4; if the text becomes "194.50", the
        // caret lands at 2, right after the 9.
        const int fromEnd = static_cast<int>(old.size()) - std::max(caret, all ? 0 : m_selStart);
        Store(GetReplacedText(typed));
        // Whether the number was replaced: the old selection's ends against the new text.
        if (IsNumberSelected()) {
            const int nd = m_format->FindDecimalSeparator(m_text);
            m_caret = nd >= 0 ? nd + (w == 0 ? 1 : 0) : static_cast<int>(m_text.size());
        } else {
            m_caret = static_cast<int>(m_text.size()) - fromEnd;
        }
        m_selStart = -1;
        m_selEnd = 0;
        LimitCaret();
        return;
    }
    // Also guards the typed[0] accesses below.
    if (typed.empty())
        return;

    // Overwriting steps over a separator; a digit set as the thousands separator groups nothing.
    if (m_overwrite && d >= 0 && caret <= d && caret < static_cast<int>(old.size())) {
        const std::string_view thousands = m_format->EffectiveThousandsSeparator();
        if (old[caret] == m_format->EffectiveDecimalSeparator())
            ++caret;
        else if (!thousands.empty() && std::string_view(old).substr(caret, thousands.size()) == thousands)
            caret += static_cast<int>(thousands.size());
    }

    std::string text = old;
    if (d > -1 && caret > d) {
        if (caret > last) {
            if (!m_shiftIn)
                return;
            // The fraction drops as many leading digits as were typed and takes the new ones at
            // its end: with two fractional digits, 7 typed after "1.25" gives "1.57". Longer input
            // keeps only its last n characters.
            std::string fraction = old.substr(d + 1, std::max(0, last - d));
            if (static_cast<int>(typed.size()) > n)
                fraction = std::string(typed.substr(typed.size() - n));
            else
                fraction = fraction.substr(std::min(fraction.size(), typed.size())) + std::string(typed);
            text = old.substr(0, d + 1) + fraction + old.substr(last + 1);
        } else {
            for (std::size_t k = 0;
                 k < typed.size() && caret + static_cast<int>(k) < static_cast<int>(text.size()); ++k)
                text[caret + k] = typed[k];
        }
    } else if (m_overwrite || (d >= 0 && caret < d && w != -1)) {
        // This branch takes a single character, so the rest of a longer typed text is dropped
        // here.
        if (caret < static_cast<int>(text.size()))
            text[caret] = typed[0];
        else
            text += typed[0];
    } else {
        text.insert(static_cast<std::size_t>(caret), typed);
    }
    Store(text);

    const int nd = m_format->FindDecimalSeparator(m_text);
    if (nd >= 0 && caret > nd) {
        if (caret < static_cast<int>(m_text.size()))
            caret = std::min(caret + CountDigits(typed), static_cast<int>(m_text.size()));
    } else if (m_overwrite || (d >= 0 && caret < d && w != -1)) {
        caret += 1 + static_cast<int>(m_text.size()) - static_cast<int>(old.size());
    } else {
        // Growth in length covers both the typed digits and new separators: 4 typed at 3 in
        // "123.00" may give "1,234.00", two longer, so the caret goes to 5. A refused insertion
        // leaves the length, and so the caret, unchanged.
        caret += static_cast<int>(m_text.size()) - static_cast<int>(old.size());
    }
    m_caret = caret;
    LimitCaret();
}

void CGXBCurrencyEdit::DecimalKey()
{
    m_selStart = -1;
    m_selEnd = 0;
    int first = 0, last = 0;
    if (!m_format->FindNumber(m_text, first, last))
        return;
    const int d = m_format->FindDecimalSeparator(m_text);
    m_caret = d >= 0 ? d + 1 : last + 1;
}

void CGXBCurrencyEdit::ToggleSign()
{
    int first = 0, last = 0;
    const bool hasNumber = m_format->FindNumber(m_text, first, last);
    // Measured from the last digit because a sign in front shifts the indices: if "12.50" becomes
    // "-12.50", a caret at 2 moves to 3 and keeps its place between the same digits.
    const int fromLast = hasNumber ? last - m_caret : 0;
    m_negative = !m_negative;
    m_format->FormatValue(m_amount, m_text, m_negative);
    m_selStart = -1;
    m_selEnd = 0;
    if (m_format->FindNumber(m_text, first, last))
        m_caret = last - fromLast;
    m_caret = std::clamp(m_caret, 0, static_cast<int>(m_text.size()));
}

void CGXBCurrencyEdit::DeleteBackward()
{
    if (HasSelection()) {
        DeleteForward();
        return;
    }
    int first = 0, last = 0;
    if (!m_format->FindNumber(m_text, first, last) || first >= m_caret)
        return;
    // Rank of the nearest digit left of the caret, so separators are stepped over: at 2 in "1,234"
    // this is digit 0, the 1.
    const int n = m_caret < 2 ? 0 : DigitsBefore(m_caret) - 1;
    const int b = DigitIndex(n);
    if (b < 0)
        return;
    const int d = m_format->FindDecimalSeparator(m_text);
    const int w = m_format->integerWidth;
    std::string text = m_text;
    int caret = b + 1;
    bool integerPart = d < 0 || d >= b + 1;
    if (integerPart)
        text.erase(static_cast<std::size_t>(b), 1);
    else {
        text[b] = '0';
        // Moving before the zeroed digit lets the next Backspace reach the one to its left: "1.25"
        // with caret 4 becomes "1.20" with caret 3.
        caret = b;
    }
    // Erasing the only digit would leave nothing to parse, so "5" becomes "0" instead of an empty
    // text.
    if (CountDigits(text) == 0)
        text += '0';
    Store(text);
    if (integerPart && w == -1) {
        if (n == 0) {
            caret = DigitIndex(0);
        } else {
            // Finds the digit left of the removed one in the reformatted text. Backspace at 5 in
            // "1,234.00" removes digit 3; in "123.00" digit 2 is at index 2, so the caret goes to
            // 3.
            const int prev = DigitIndex(n - 1);
            caret = prev >= 0 ? prev + 1 : 0;
        }
    }
    if (m_amount == 0) {
        const int nd = m_format->FindDecimalSeparator(m_text);
        if (nd >= 0)
            caret = nd + (w == 0 ? 1 : 0);
        else if (m_format->FindNumber(m_text, first, last))
            caret = last + 1;
    }
    m_caret = std::clamp(caret, 0, static_cast<int>(m_text.size()));
}

void CGXBCurrencyEdit::DeleteForward()
{
    std::string text = m_text;
    int caret = m_caret;
    const int d = m_format->FindDecimalSeparator(m_text);
    int removedDigit = -1;
    if (HasSelection()) {
        const bool all = m_selStart == 0 && m_selEnd == -1;
        const int lo = all ? 0 : std::min(m_selStart, m_selEnd);
        const int hi = all ? static_cast<int>(text.size()) : std::max(m_selStart, m_selEnd);
        text.erase(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
        caret = lo;
        m_selStart = -1;
        m_selEnd = 0;
    } else {
        if (caret >= static_cast<int>(text.size()))
            return;
        int at = caret;
        if (!IsDigit(text[at])) {
            // The count of digits before the caret is also the rank of the next digit, so Delete
            // on a separator acts on the digit after it.
            at = DigitIndex(DigitsBefore(caret));
            if (at < 0)
                return;
        }
        removedDigit = DigitsBefore(at);
        if (d < 0 || d >= at) {
            text.erase(static_cast<std::size_t>(at), 1);
            caret = at;
        } else {
            text[at] = '0';
            // Stepping past the zeroed digit lets repeated Delete walk through the fraction;
            // resetting removedDigit keeps this caret from being recomputed below.
            caret = at + 1;
            removedDigit = -1;
        }
    }
    if (CountDigits(text) == 0)
        text += '0';
    Store(text);
    int first = 0, last = 0;
    if (m_amount == 0) {
        const int nd = m_format->FindDecimalSeparator(m_text);
        if (nd >= 0)
            caret = nd;
        else if (m_format->FindNumber(m_text, first, last))
            caret = last + 1;
    } else if (removedDigit >= 0) {
        // The digit that followed the removed one now has its rank. Delete at 1 in "1,234.50"
        // removes the 2; in "134.50" digit 1 is the 3, so the caret stands at 1, before it.
        const int at = DigitIndex(removedDigit);
        caret = at >= 0 ? at : static_cast<int>(m_text.size());
    }
    m_caret = std::clamp(caret, 0, static_cast<int>(m_text.size()));
}
