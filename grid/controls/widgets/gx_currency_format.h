// How a money amount is shown and read back: currency symbol, positive and negative shapes, digit
// grouping, separators, fractional digits, an optional fixed integer width with a padding
// character, and the colours of the currency edit. No window and no grid: the class is the money
// edit's own nested one, so its run-time type names it as part of that edit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grid/controls/widgets/gx_currency_edit.h"
#include "platform/sys_colors.h"

class CGXBCurrencyEdit::Format {
public:
    // fromLocale: the program's locale record (symbol, separators, grouping, shapes, digits) with a
    // free integer width; otherwise the fixed defaults ("$", "3;0", ',', '.', 2 digits).
    explicit Format(bool fromLocale);
    virtual ~Format() = default;
    Format(const Format&) = default;
    Format& operator=(const Format&) = default;

    // Reads a display text: true with the absolute amount and the sign, false when the text is no
    // amount (no digit, a lone parenthesis, stray characters inside the number, beyond a double).
    virtual bool ParseValue(std::string_view text, double& value, bool& negative) const;
    // The display text of a non-negative amount with the given sign (the magnitude of a negative
    // amount is used; a NaN or infinite amount shows as 0).
    virtual void FormatValue(double value, std::string& text, bool negative) const;
    // Index of the last `ch` in the text (the decimal separator when ch is 0); -1 when absent.
    virtual int FindDecimalSeparator(std::string_view text, char ch = 0) const;
    // The extent of the number in a display text: the last digit and the lowest index the walk back
    // over digits, thousands separators and one decimal separator (before any separator) reaches;
    // a zero decimal separator is the space it is shown as.
    virtual bool FindNumber(std::string_view text, int& first, int& last) const;
    virtual void Assign(const Format& other);
    virtual bool IsEqual(const Format& other) const;
    virtual bool IsDifferent(const Format& other) const { return !IsEqual(other); }

    // Refused for a digit other than '0'.
    bool SetPaddingChar(char ch);
    char GetPaddingChar() const { return m_paddingChar; }
    // Two integers "n;0" with n >= 0; anything else is refused and changes nothing.
    bool SetGrouping(std::string_view text);
    const std::string& GetGrouping() const { return m_grouping; }
    void SetPositivePattern(int index) { positivePattern = index; }
    void SetNegativePattern(int index) { negativePattern = index; }

    void SetBackgroundColor(std::uint32_t rgb);
    void SetNegativeColor(std::uint32_t rgb);
    void SetPositiveColor(std::uint32_t rgb);
    bool GetBackgroundColor(std::uint32_t& rgb) const;
    bool GetNegativeColor(std::uint32_t& rgb) const;
    bool GetPositiveColor(std::uint32_t& rgb) const;

    // The amount as step one of the formatting reduces it for a fixed integer width (unchanged for
    // a free width or when the low digits are kept), so a stored value equals what is shown.
    double ReduceToWidth(double amount) const;
    // The digits after the separator as formatting uses them (kept within 0 to 30).
    int EffectiveFractionalDigits() const;
    // The decimal separator as the amount is shown and read: a digit cannot mark where the fraction
    // starts, so one gives '.' (',' when the thousands separator is '.'); 0 stays 0 (a space).
    char EffectiveDecimalSeparator() const;
    // The thousands separator as the amount is shown and read: the first character of the field
    // (whole, however many bytes it takes); empty, meaning no grouping, for none, a zero character,
    // a digit, or the character the decimal separator is shown as, which could not be told apart.
    std::string_view EffectiveThousandsSeparator() const;
    // The shape tables: prefix and suffix, "%s" standing for the symbol. Indexes are kept in range.
    static void PositivePattern(int index, const char*& prefix, const char*& suffix);
    static void NegativePattern(int index, const char*& prefix, const char*& suffix);

    int leadingZero = 1;       // amounts below 1 keep their "0"
    int separatorLine = 0;     // the edit draws the decimal separator as a thin line
    int keepLowDigits = 0;     // a too long integer part loses its leading digits (else scaled down)
    int padBeforeGrouping = 0; // padding characters are grouped too
    std::string symbol = "$";
    std::string thousandsSeparator = ","; // one character (UTF-8); empty or a zero character: none
    char decimalSeparator = '.';          // 0: shown as a space
    std::uint32_t backgroundColor = 0;
    std::uint32_t negativeColor = 0;
    std::uint32_t positiveColor = 0;
    std::uint32_t separatorLineColor = platform::GetSysColor(16); // the desktop's button shadow
    std::uint32_t colorFlags = 0; // bit 0 background, bit 1 negative, bit 2 positive colour set
    int positivePattern = 0;      // 0 to 3
    int negativePattern = 0;      // 0 to 15
    int integerWidth = -1;        // integer digits shown; -1 free
    int fractionalDigits = 2;

private:
    std::string m_grouping = "3;0";
    char m_paddingChar = ' ';
};

// The length in bytes of the first character of a UTF-8 text (1 for a byte that starts none; 0 for
// an empty text).
std::size_t GXFirstCharLength(std::string_view text);

// Reads "n;m" as two integers (each optionally signed; "0x" hexadecimal, a leading 0 octal);
// false for anything else.
bool GXReadGrouping(std::string_view text, long long& first, long long& second);
