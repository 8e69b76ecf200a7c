// Number formats of grid cells: the display text of a number value under one of the 32 format codes,
// and the reverse step that recognises a typed text as a number with the format that shows it as
// typed. One instance serves every grid (installed into the library state).
#pragma once

#include <string>
#include <string_view>

#include "grid/engine/gx_abstract_imp.h"

// The format codes.
enum GXNumberFormat : unsigned {
    GX_FMT_DEFAULT = 0,
    GX_FMT_FLOAT = 1, // scientific
    GX_FMT_FIXED = 2,
    GX_FMT_GEN = 3,
    GX_FMT_DOLLARS = 4,
    GX_FMT_COMMA = 5,
    GX_FMT_HEX = 6,
    GX_FMT_LOGIC = 7,
    GX_FMT_DAY_MONTH_YEAR = 8,
    GX_FMT_DAY_MONTH = 9,
    GX_FMT_MONTH_YEAR = 10,
    GX_FMT_DATE = 11,
    GX_FMT_HIDDEN = 12,
    GX_FMT_TIME = 13,
    GX_FMT_PERCENT = 14,
    GX_FMT_TEXT = 15,
    GX_FMT_INTL_DATE = 16,
    GX_FMT_ISO8061_DATE = 17,
    GX_FMT_DATETIME = 18,
    GX_FMT_USER1 = 19,
    GX_FMT_USER2 = 20,
    GX_FMT_USER3 = 21,
    GX_FMT_USER4 = 22,
    GX_FMT_COMMA_BLANKS = 23,
    GX_FMT_FRACTION = 24,
    GX_FMT_TIME12 = 25,
    GX_FMT_TIME12_SECONDS = 26,
    GX_FMT_TIME24 = 27,
};

class CGXNumberFormattingImp : public CGXAbstractNumberFormattingImp {
public:
    // The display text of a value text of the value type (the style's value and value type when
    // none is given) under the style's format; a value text of type 0 is shown unchanged.
    void FormatText(std::string& result, const CGXStyle& style, const std::string* value,
                    unsigned valueType) override;
    // True when the text is a number in one of the accepted forms (the static form below).
    bool ParseNumber(const std::string& text, double* value, unsigned* format, unsigned* places) override;

    // The text of a value text of the value type (1 number, else text) under a format code and
    // places. Codes above 31 show " Format? ", places above 15 count as 15.
    static std::string FormatText(const std::string& value, unsigned valueType, unsigned code, unsigned places);
    // True when the text is a number in an accepted form: then the value and, when both pointers
    // are given, the format code and places that show it as typed. Nothing is written otherwise.
    static bool ParseNumber(std::string_view text, double& value, unsigned* code, unsigned* places);
};

// Day numbers 1 to 73050 as a date: year counted from 0 (every fourth year from 0 a leap year),
// month 1..12 and day. False outside that range.
bool GXSerialDayToDate(long day, int& year, int& month, int& dayOfMonth);
// The time of day of the fraction of x above floor(x), rounded to whole seconds. Always true
// (a value that is no finite number gives midnight).
bool GXDayFractionToTime(double x, int& hours, int& minutes, int& seconds);

// Installs the number formats into the library state (nothing when installed already).
void GXInstallNumberFormatting();
