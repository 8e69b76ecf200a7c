// The pocket calculator's arithmetic and entry rules without a window: immediate execution on
// doubles (no precedence), a percent key, C, CE and backspace, and the display text. The window
// draws Display() and turns buttons and keys into HandleCommand ids.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class CGXBCalculatorModel {
public:
    enum Command {
        kNone = 0,
        kMultiply = 1,
        kAdd = 2,
        kSubtract = 3,
        kDivide = 4,
        kPercent = 5,
        kEquals = 6,
        kClear = 7,
        kClearEntry = 8,
        kDigit0 = 9, // 9 to 18: the digits 0 to 9
        kPoint = 19,
        kBackspace = 20,
    };

    // One key of the keypad, in row order.
    struct Button {
        const char* label; // null: the string-table text "Enter"
        int command;
        const char* keys; // characters that press it (lower case)
        int virtualKey;   // 0 none, 1 Delete, 2 Return
        int width;        // in cells
        bool newRow;
    };
    static const Button* Buttons(int& count);
    // The command of the first button whose key characters contain the typed character, or 0.
    static int CommandOfChar(char typed);

    CGXBCalculatorModel();

    // Runs a command; 0 when it was refused (a beep sounds in the error state and for a digit
    // beyond the limits) or the id is unknown.
    int HandleCommand(int id);
    // A typed character pressed on the keypad (lower-cased); 0 when no key takes it.
    int PressChar(char typed);

    // Clears the error and the pending operator and starts a new entry; with clearValue also the
    // value (0) and the entry text.
    void Reset(bool clearValue = true);
    // Reset, then shows the value as a result.
    void SetValue(double value);
    double GetValue() const { return m_value; }

    // The digits the display holds; lowers the decimal count when it is larger.
    void SetDigitsThatFit(int digits);
    int GetDigitsThatFit() const { return m_fit; }
    // Stores the most digits shown after the point (the window first limits it to the digits that fit).
    int SetDecimals(int decimals);
    int GetDecimals() const { return m_decimals; }

    bool IsError() const { return m_error; }
    bool IsNewEntry() const { return m_newEntry; }
    int PendingOperator() const { return m_pending; }
    const std::string& EntryText() const { return m_entry; }
    // What the display shows: "Error " in the error state, "0." for an empty entry, the entry with
    // a point added when it has none.
    std::string Display() const;

    // An operator key (multiply, add, subtract, divide, percent, equals) without the error-state
    // check of HandleCommand: completes the pending operation with the entry; 0 when the entry
    // reads as no number.
    int OnOperator(int id);

    // Called for every beep; counted either way.
    std::function<void()> beep;
    int BeepCount() const { return m_beeps; }

private:
    int Refuse();
    int OnDigit(int id);
    int OnDecimalPoint();
    int OnBackspace();
    int OnClear();
    int OnClearEntry();
    void FormatValue();
    std::string PrintValue(int decimals) const;

    double m_value = 0;
    int m_pending = kNone;
    bool m_newEntry = true;
    bool m_error = false;
    int m_decimals = 15;
    int m_fit = 16;
    int m_beeps = 0;
    std::string m_entry;
};
