// Runs the date/time field row on any bytes: a format picture, a value, field requests, typed
// characters and keys, and the locale date reader on the same text. Nothing may crash or hang,
// and every value the row holds after a request must be a date it can show.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "grid/controls/widgets/gx_calendar.h"
#include "grid/controls/widgets/gx_datetime_ctrl.h"
#include "grid/features/gx_locale_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 12)
        return 0;
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    const unsigned mode = data[8], noEdit = data[9], type = data[10], style = data[11];
    const std::string rest(reinterpret_cast<const char*>(data + 12), size - 12);
    const std::size_t cut = rest.find('\n');
    const std::string format = rest.substr(0, std::min<std::size_t>(cut, 20000));
    const std::string input = cut == std::string::npos ? std::string() : rest.substr(cut + 1);

    double parsed = 0;
    GXParseLocaleDate(input, parsed);
    GXParseLocaleDate(format, parsed);

    CGXBDateTimeCtrl row;
    row.SetNoEdit(noEdit & 0x3F);
    if (type & 4)
        row.SetFormat(static_cast<int>(type & 3));
    else
        row.SetCustomFormat(format);
    row.SetDateTime(std::isnan(value) ? 0.0 : value);
    row.CreateEx(style & 3);
    double low = -657434.0 + (mode & 0x7F) * 1000.0;
    row.SetMinMax(low, 2958465.0, static_cast<int>(mode % 5));
    static const int ids[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 0x8000};
    for (std::size_t i = 0; i + 2 < input.size() && i < 3000; i += 3) {
        const unsigned char a = static_cast<unsigned char>(input[i]), b = static_cast<unsigned char>(input[i + 1]),
                            c = static_cast<unsigned char>(input[i + 2]);
        switch (a % 4) {
        case 0: row.OnGadgetNotify(1 + b % 9, ids[c % 12], static_cast<int>(static_cast<signed char>(c)) * 37); break;
        case 1: row.OnChar(b); break;
        case 2: row.OnKeyDown(b, c & 1); break;
        default: row.OnLButtonDown(0, b, c); row.OnLButtonUp(0, b, c); break;
        }
        GXDateParts p;
        const double now = row.GetDateTime();
        if (GXSplitDate(now, p) && (p.year < 100 || p.year > 9999))
            __builtin_trap();
    }
    std::string text;
    for (const auto& g : row.Gadgets())
        text += g->GetText();

    CGXBCalendar cal;
    cal.SetDate(std::isnan(value) ? 0.0 : value, false);
    cal.Create({0, 0, 200, 160});
    for (std::size_t i = 0; i < input.size() && i < 200; ++i)
        cal.OnKeyDown(static_cast<unsigned char>(input[i]), (i & 1) != 0);
    return 0;
}
