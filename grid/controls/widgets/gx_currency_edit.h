// The money edit without its window: it owns its format and keeps the amount, sign, text, caret,
// selection and overwrite mode. The text always shows the amount in the format's canonical form,
// typed digits enter the integer part before the separator and overwrite the fraction in place,
// Backspace removes an integer digit or zeroes a fractional one, the minus key turns the sign, and a
// text set from outside is taken only when it reads as an amount. Its window (gx_currency_edit_qt.h)
// derives from it; the money cell edits with it alone.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class CGXBCurrencyEdit {
public:
    // How an amount is shown and read back (gx_currency_format.h).
    class Format;

    // Starts with a copy of the format and the amount 0.
    explicit CGXBCurrencyEdit(const Format& format);
    ~CGXBCurrencyEdit();
    CGXBCurrencyEdit(const CGXBCurrencyEdit&) = delete;
    CGXBCurrencyEdit& operator=(const CGXBCurrencyEdit&) = delete;

    // A text that reads as an amount replaces amount, sign and text (canonical); false otherwise.
    bool SetText(std::string_view text);
    void SetAmount(double amount, bool negative);
    // Takes a text as it is (amount and sign unchanged).
    void SetRawText(std::string_view text);
    void SetFormat(const Format& format);
    const Format& GetFormat() const { return *m_format; }
    const std::string& Text() const { return m_text; }
    double Amount() const { return m_amount; }
    bool IsNegative() const { return m_negative; }

    int Caret() const { return m_caret; }
    void SetCaret(int index);
    // (-1, 0) no selection; (0, -1) everything; else anchor and moving end.
    void SetSel(int start, int end);
    // Puts back a selection as it was (its ends not checked against the text).
    void RestoreSel(int start, int end)
    {
        m_selStart = start;
        m_selEnd = end;
    }
    bool HasSelection() const;
    int SelStart() const { return m_selStart; }
    int SelEnd() const { return m_selEnd; }
    bool IsEverythingSelected() const { return m_selStart == 0 && m_selEnd == -1; }
    // The selected characters (the whole text for everything, empty without a selection).
    std::string GetSelectedText() const;
    // The text with the selection replaced (the whole text when everything is selected).
    std::string GetReplacedText(std::string_view insert) const;
    // Whether the selection covers the whole number (everything selected counts); extends tells
    // whether it reaches beyond the number.
    bool IsNumberSelected(bool* extends = nullptr) const;
    bool IsOverwrite() const { return m_overwrite; }
    void SetOverwrite(bool on) { m_overwrite = on; }
    // Switches overwrite mode (the Insert key); answers the new mode.
    bool ToggleOverwrite() { return m_overwrite = !m_overwrite; }
    // Typing beyond the last fractional digit shifts the fraction left.
    void SetDecimalShiftIn(bool on) { m_shiftIn = on; }

    // Moves a caret that lies before the number or more than one position past its last digit
    // onto the number (where typing enters digits).
    void KeepCaretOnNumber();
    // Typed digits or pasted text (an empty text removes a selection); the decimal separator key;
    // the minus key; Backspace; Delete.
    void InsertText(std::string_view typed);
    void DecimalKey();
    void ToggleSign();
    void DeleteBackward();
    void DeleteForward();

private:
    // Parses a changed text; the canonical text when it reads as an amount, else the old one.
    void Store(const std::string& text);
    void LimitCaret();
    int DigitIndex(int n) const; // index of digit n (counting digits only), -1 when none
    int DigitsBefore(int index) const;

    std::unique_ptr<Format> m_format; // never null
    std::string m_text;
    double m_amount = 0;
    bool m_negative = false;
    int m_caret = 0;
    int m_selStart = -1, m_selEnd = 0;
    bool m_overwrite = false;
    bool m_shiftIn = false;
};
