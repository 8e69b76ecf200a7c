/*
 * Evaluates a pocket calculator's keys one at a time, keeping a running value, one pending
 * operator and the entry as text. HandleCommand is the gate: it filters the ids, applies the error
 * state and passes the rest to the digit, point, editing or operator handlers. An operator
 * finishes the pending one with the entry, then FormatValue writes the result back into the entry,
 * where the next operator reads it again. m_newEntry marks an entry that the next digit or point
 * replaces instead of extending.
 */
#include "grid/controls/widgets/gx_calculator_model.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/string_table.h"

namespace {

// Two rules bind this table: a digit's command is kDigit0 plus the digit ("7" is 9 + 7 = 16), and
// CommandOfChar takes the first row whose keys match.
const CGXBCalculatorModel::Button kButtons[] = {
    {"C", CGXBCalculatorModel::kClear, "c", 0, 1, true},
    {"CE", CGXBCalculatorModel::kClearEntry, "e", 0, 1, false},
    {"<-", CGXBCalculatorModel::kBackspace, "\b", 1, 1, false},
    {"%", CGXBCalculatorModel::kPercent, "%", 0, 1, false},
    {"7", 16, "7", 0, 1, true},
    {"8", 17, "8", 0, 1, false},
    {"9", 18, "9", 0, 1, false},
    {"/", CGXBCalculatorModel::kDivide, "/", 0, 1, false},
    {"4", 13, "4", 0, 1, true},
    {"5", 14, "5", 0, 1, false},
    {"6", 15, "6", 0, 1, false},
    {"*", CGXBCalculatorModel::kMultiply, "*", 0, 1, false},
    {"1", 10, "1", 0, 1, true},
    {"2", 11, "2", 0, 1, false},
    {"3", 12, "3", 0, 1, false},
    {"-", CGXBCalculatorModel::kSubtract, "-", 0, 1, false},
    {"0", 9, "0", 0, 2, true},
    {".", CGXBCalculatorModel::kPoint, ".", 0, 1, false},
    {"+", CGXBCalculatorModel::kAdd, "+", 0, 1, false},
    {nullptr, CGXBCalculatorModel::kEquals, "=", 2, 4, true},
};

// Integer and fraction digits of a number text, a leading minus sign not counted.
void CountDigits(std::string_view text, int& integer, int& fraction)
{
    if (!text.empty() && text[0] == '-')
        text.remove_prefix(1);
    std::size_t point = text.find('.');
    if (point == std::string_view::npos) {
        integer = static_cast<int>(text.size());
        fraction = 0;
    } else {
        integer = static_cast<int>(point);
        fraction = static_cast<int>(text.size() - point - 1);
    }
}

} // namespace

const CGXBCalculatorModel::Button* CGXBCalculatorModel::Buttons(int& count)
{
    count = static_cast<int>(std::size(kButtons));
    return kButtons;
}

int CGXBCalculatorModel::CommandOfChar(char typed)
{
    // tolower needs the value of an unsigned char; a negative char would be undefined behaviour.
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
    // strchr also finds the terminating zero, so without this test a zero character would match
    // the first button, C.
    if (lower == 0)
        return 0;
    for (const Button& b : kButtons) {
        if (std::strchr(b.keys, lower))
            return b.command;
    }
    return 0;
}

CGXBCalculatorModel::CGXBCalculatorModel() = default;

int CGXBCalculatorModel::PressChar(char typed)
{
    int id = CommandOfChar(typed);
    return id ? HandleCommand(id) : 0;
}

int CGXBCalculatorModel::Refuse()
{
    ++m_beeps;
    if (beep)
        beep();
    return 0;
}

int CGXBCalculatorModel::HandleCommand(int id)
{
    if (id < kMultiply || id > kBackspace)
        return 0;
    // The error state lets only C and CE through, since both end it by Reset.
    if (m_error && id != kClear && id != kClearEntry)
        return Refuse();
    if (id >= kDigit0 && id <= kDigit0 + 9)
        return OnDigit(id);
    switch (id) {
    case kPoint:
        return OnDecimalPoint();
    case kBackspace:
        return OnBackspace();
    case kClear:
        return OnClear();
    case kClearEntry:
        return OnClearEntry();
    default:
        return OnOperator(id);
    }
}

// C: everything starts again.
int CGXBCalculatorModel::OnClear()
{
    Reset();
    return 1;
}

// CE: the entry starts again; the value and the pending operator stay (all of it after an error).
int CGXBCalculatorModel::OnClearEntry()
{
    if (m_error) {
        Reset();
    } else {
        // Value and operator survive, so 5 + 3 CE 4 = gives 9.
        m_entry.clear();
        m_newEntry = true;
    }
    return 1;
}

void CGXBCalculatorModel::Reset(bool clearValue)
{
    if (clearValue) {
        m_value = 0;
        m_entry.clear();
    }
    m_error = false;
    m_pending = kNone;
    m_newEntry = true;
}

void CGXBCalculatorModel::SetValue(double value)
{
    // Reset has to come first, because FormatValue can raise the error flag but does not lower it.
    Reset();
    m_value = value;
    FormatValue();
}

void CGXBCalculatorModel::SetDigitsThatFit(int digits)
{
    m_fit = std::max(0, digits);
    if (m_decimals > m_fit)
        m_decimals = m_fit;
}

int CGXBCalculatorModel::SetDecimals(int decimals)
{
    m_decimals = std::max(0, decimals);
    return m_decimals;
}

int CGXBCalculatorModel::OnDigit(int id)
{
    if (m_newEntry) {
        m_entry.clear();
        m_newEntry = false;
    }
    // A leading zero is accepted but not stored, so 0 0 5 leaves "5"; the empty entry already
    // shows as "0.".
    if (id == kDigit0 && m_entry.empty())
        return 1;
    std::string_view text = m_entry;
    if (!text.empty() && text[0] == '-')
        text.remove_prefix(1);
    // The zero before the point counts as a digit, hence one more for a text that starts with it.
    int limit = std::min(m_fit, !text.empty() && text[0] == '0' ? 16 : 15);
    int integer = 0, fraction = 0;
    CountDigits(text, integer, fraction);
    bool hasPoint = text.find('.') != std::string_view::npos;
    // With the default limits, 13 integer digits still take a point and two decimals (15 in all);
    // the digit after that beeps.
    if ((hasPoint && fraction >= m_decimals) || (!hasPoint && integer >= 13) || integer + fraction >= limit)
        return Refuse();
    m_entry += static_cast<char>('0' + id - kDigit0);
    return 1;
}

int CGXBCalculatorModel::OnDecimalPoint()
{
    if (m_newEntry) {
        m_entry.clear();
        m_newEntry = false;
    }
    if (m_entry.find('.') != std::string::npos)
        return 0;
    m_entry += m_entry.empty() ? "0." : ".";
    return 1;
}

int CGXBCalculatorModel::OnBackspace()
{
    // Only a typed entry can be shortened, not a result.
    if (m_newEntry || m_entry.empty())
        return 0;
    m_entry.pop_back();
    return 1;
}

int CGXBCalculatorModel::OnOperator(int id)
{
    double entry = 0;
    // An empty entry counts as 0; any other text must parse to its last character.
    if (!m_entry.empty()) {
        const char* b = m_entry.data();
        const char* e = b + m_entry.size();
        auto [ptr, ec] = std::from_chars(b, e, entry);
        if (ec != std::errc() || ptr != e)
            return 0;
    }
    double result = 0;
    if (id == kPercent) {
        // Percent needs a pending multiply or divide: 200 * 10 % gives 10 * 200 * 0.01 = 20.
        // Otherwise the result is 0.
        result = (m_pending == kMultiply || m_pending == kDivide) ? entry * m_value * 0.01 : 0.0;
    } else {
        // m_value is the left operand, so 2 + 3 * 4 = runs as 5 and then 20.
        switch (m_pending) {
        case kMultiply:
            result = entry * m_value;
            break;
        case kAdd:
            result = entry + m_value;
            break;
        case kSubtract:
            result = m_value - entry;
            break;
        case kDivide:
            if (entry == 0) {
                m_error = true;
                return 1;
            }
            result = m_value / entry;
            break;
        default:
            result = entry;
            break;
        }
    }
    m_newEntry = true;
    m_value = result;
    m_pending = (id == kPercent || id == kEquals) ? kNone : id;
    FormatValue();
    return 1;
}

std::string CGXBCalculatorModel::PrintValue(int decimals) const
{
    // Room for the longest fixed print: a sign, 309 integer digits, the point and 64 decimals make
    // 375.
    char buffer[400];
    // More decimals than a double holds print as zeros that are cut anyway.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, m_value, std::chars_format::fixed,
                                   std::clamp(decimals, 0, 64));
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string();
    if (text.find('.') != std::string::npos) {
        // Zeros go only when there is a point: 2.50 becomes "2.5" and 3.00 becomes "3.", while 100
        // printed without decimals keeps its zeros.
        while (!text.empty() && text.back() == '0')
            text.pop_back();
    }
    return text;
}

void CGXBCalculatorModel::FormatValue()
{
    // Amounts beyond a double's range cannot be shown as digits.
    if (!std::isfinite(m_value)) {
        m_error = true;
        return;
    }
    int n = m_decimals;
    for (;;) {
        std::string text = PrintValue(n);
        int limit = std::min(m_fit, (m_value > -1 && m_value < 1) ? 16 : 15);
        int integer = 0, fraction = 0;
        CountDigits(text, integer, fraction);
        if (text.empty() || integer > limit || integer > 13) {
            m_error = true;
            return;
        }
        // Printing again with fewer decimals rounds instead of cutting: 100 / 3 takes 2 + 15
        // digits at first, so n drops to 15 - 2 = 13 and 33.3333333333333 fits.
        if (integer + fraction > limit && n > limit - integer) {
            n = limit - integer;
            continue;
        }
        m_entry = text;
        return;
    }
}

std::string CGXBCalculatorModel::Display() const
{
    if (m_error) {
        const std::string* error = platform::FindResourceString(20125);
        return error ? *error : std::string("Error ");
    }
    if (m_entry.empty())
        return "0.";
    if (m_entry.find('.') == std::string::npos)
        return m_entry + ".";
    return m_entry;
}
