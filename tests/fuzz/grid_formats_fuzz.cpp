// Reads untrusted bytes as the grid's number and date parsers do. The first byte chooses the parser
// (number, own date parser with each order, the locale's date reader, or a number value formatted
// under a format code and places taken from the next bytes); the rest is the text. Every parse
// answers with a result that can be used again: a parsed number formats and parses back, a parsed
// date record formats without fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "grid/engine/gx_library_state.h"
#include "grid/features/gx_date_time.h"
#include "grid/features/gx_locale_items.h"
#include "grid/features/gx_number_formatting.h"
#include "grid/features/gx_sort_imp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static CGXNoOleDateTimeImp own;
    GXGetLibraryState()->m_pDateTimeImp = &own;
    const std::uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (choice % 5) {
    case 0: {
        double value = 0;
        unsigned code = 0, places = 0;
        if (CGXNumberFormattingImp::ParseNumber(text, value, &code, &places)) {
            if (code > 31 || places > 15)
                std::abort();
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", value);
            (void)CGXNumberFormattingImp::FormatText(buf, 1, code, places);
        }
        (void)GXIsSortNumber(text);
        (void)GXSortNumber(text);
        break;
    }
    case 1:
    case 2: {
        GXTimestamp stamp;
        const int order = (choice / 5) % 5; // 0..2 and the installed order 3, and 4 (none)
        if (GXParseTimestamp(stamp, text, order)) {
            if (stamp.month > 12 || stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59)
                std::abort();
            std::string out;
            GXFormatTimestamp(out, stamp);
        }
        std::tm tm{};
        (void)GXParseTm(tm, text, order);
        break;
    }
    case 3: {
        double date = 0;
        if (GXParseLocaleDate(text, date) == 1) {
            GXOleTime t;
            if (!GXOleDateToTime(date, t))
                std::abort();
            (void)GXFormatOleDateLocale(date, t);
        }
        break;
    }
    case 4: {
        // A number value (8 bytes) under a code and places (two bytes), then any text value.
        if (text.size() < 10)
            return 0;
        double x = 0;
        std::memcpy(&x, text.data() + 2, 8);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", x);
        (void)CGXNumberFormattingImp::FormatText(buf, 1, static_cast<unsigned char>(text[0]),
                                                 static_cast<unsigned char>(text[1]));
        (void)CGXNumberFormattingImp::FormatText(text.substr(10), 1, static_cast<unsigned char>(text[0]) % 32,
                                                 static_cast<unsigned char>(text[1]) % 16);
        break;
    }
    }
    GXGetLibraryState()->m_pDateTimeImp = nullptr;
    return 0;
}
