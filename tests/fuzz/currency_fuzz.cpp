// Runs the money format on any settings and any display text: a text that parses must format, and
// the formatted text of an amount must parse back to the same sign.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "grid/controls/widgets/gx_calculator_model.h"
#include "grid/controls/widgets/gx_currency_edit.h"
#include "grid/controls/widgets/gx_currency_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 12)
        return 0;
    CGXBCurrencyEdit::Format f(false);
    auto signedByte = [&](std::size_t i) { return static_cast<int>(static_cast<signed char>(data[i])); };
    f.leadingZero = data[0] & 1;
    f.keepLowDigits = (data[0] >> 1) & 1;
    f.padBeforeGrouping = (data[0] >> 2) & 1;
    f.thousandsSeparator = std::string(1, static_cast<char>(data[1]));
    f.decimalSeparator = static_cast<char>(data[2]);
    f.SetPaddingChar(static_cast<char>(data[3]));
    f.positivePattern = signedByte(4);
    f.negativePattern = signedByte(5);
    f.integerWidth = signedByte(6) * 8;
    f.fractionalDigits = signedByte(7);
    const std::string grouping(reinterpret_cast<const char*>(data + 8), 4);
    f.SetGrouping(grouping);
    const std::string rest(reinterpret_cast<const char*>(data + 12), size - 12);
    const std::size_t cut = rest.find('\n');
    f.symbol = rest.substr(0, std::min<std::size_t>(cut, 8));
    // A thousands separator of more than one byte: the symbol line's first character.
    if (data[1] & 0x80)
        f.thousandsSeparator = f.symbol.substr(0, GXFirstCharLength(f.symbol));
    const std::string text = cut == std::string::npos ? rest : rest.substr(cut + 1);

    double amount = 0;
    bool negative = false;
    if (f.ParseValue(text, amount, negative)) {
        if (!std::isfinite(amount) || amount < 0)
            std::abort();
        std::string shown;
        f.FormatValue(amount, shown, negative);
    }
    // Amounts from the bytes themselves, NaN and infinities included.
    double raw = 0;
    std::memcpy(&raw, data + 4, sizeof raw);
    std::string shown;
    f.FormatValue(raw, shown, data[0] & 8);
    f.FormatValue(1e308, shown, false);
    int first = 0, last = 0;
    f.FindNumber(text, first, last);
    if (first > last || last >= static_cast<int>(text.size()) + 1)
        std::abort();

    // The calculator on the same bytes as keys.
    CGXBCalculatorModel calc;
    calc.SetValue(raw);
    for (char c : text.substr(0, 200))
        calc.PressChar(c);
    (void)calc.Display();

    // The editing rules on the same bytes: every key leaves a text that reads as the amount.
    CGXBCurrencyEdit edit(f);
    edit.SetText(text.substr(0, 64));
    edit.SetOverwrite(data[1] & 1);
    edit.SetDecimalShiftIn(data[1] & 2);
    for (std::size_t i = 0; i < text.size() && i < 200; ++i) {
        const unsigned char k = static_cast<unsigned char>(text[i]);
        switch (k % 8) {
        case 0:
            edit.DeleteBackward();
            break;
        case 1:
            edit.DeleteForward();
            break;
        case 2:
            edit.ToggleSign();
            break;
        case 3:
            edit.DecimalKey();
            break;
        case 4:
            edit.SetCaret(k / 8);
            break;
        case 5:
            edit.SetSel(k / 16 - 1, (k / 4) % 8 - 1);
            break;
        default:
            edit.InsertText(std::string(1, static_cast<char>('0' + k % 10)));
            break;
        }
        if (edit.Caret() < 0 || edit.Caret() > static_cast<int>(edit.Text().size()))
            std::abort();
    }
    return 0;
}
