/*
 * Writes doubles as text with a chosen number of significant digits and reads such text back.
 * Formatting splits the magnitude into a rounded mantissa and a decimal exponent; that exponent,
 * taken after rounding, decides between an SI prefix, plain digits and an E exponent. Parsing is a
 * state machine that runs once over the text: each character is classed, and the current state
 * decides whether that class may follow. The parser accepts more prefixes than the formatter
 * writes, such as a, f, u and K.
 */
#include "values/engineering_number.h"

#include <cmath>

#include "platform/numeric_locale.h"

namespace {

// The prefixes of the decade groups -12 to 14 ("µ" in UTF-8).
const char* const kPrefix[9] = {"p", "n", "\xC2\xB5", "m", "", "k", "M", "G", "T"};

// Both on the "C" rules: a point as decimal separator whatever the program's locale.
std::string Print(const char* format, int precision, double value)
{
    return platform::FormatClassic(format, precision, value);
}

std::string PrintExponent(const char* format, int precision, double value, int exponent)
{
    return platform::FormatClassic(format, precision, value, exponent);
}

void FormatNumberImpl(double x, int n, int mode, bool general, std::string& text)
{
    // Infinities and not-a-number have no mantissa or exponent: they are written as printf writes them.
    if (std::isnan(x)) {
        text = "nan";
        return;
    }
    if (std::isinf(x)) {
        text = x < 0 ? "-inf" : "inf";
        return;
    }
    std::string out;
    const bool negative = x < 0;
    // NormalizeMantissa turns anything below 1E-40 into 0, negative numbers included, so it must
    // be given the magnitude.
    if (negative)
        x = -x;
    int e;
    double m = NormalizeMantissa(x, n, e);
    // A number too small to have a mantissa is written as zero, without a sign.
    if (negative && m != 0.0)
        out = "-";
    const char* exponentForm = general ? "%.*gE%d" : "%.*fE%d";
    // %g counts significant digits but %f counts decimals, hence one less for the digit before the
    // point: 1234 with 3 digits gives "1.23E3".
    int exponentPrecision = general ? n : n - 1;
    // The decimals shrink as the integer part grows: 123.4 with 4 digits has e = 2, which leaves 4
    // - 2 - 1 = 1 decimal. %g gets at least 6 digits because it changes to its own exponent form
    // once e reaches the precision, and e goes up to 5 here.
    if (mode == ENG_PLAIN) {
        if (e < -3 || e > 5)
            out += PrintExponent(exponentForm, exponentPrecision, m, e);
        else if (general)
            out += Print("%.*g", n > 6 ? n : 6, m * std::pow(10.0, e));
        else
            out += Print("%.*f", n - e - 1 > 0 ? n - e - 1 : 0, m * std::pow(10.0, e));
    } else if (mode == ENG_EXPONENT) {
        out += PrintExponent(exponentForm, exponentPrecision, m, e);
    } else {
        if (e < -12 || e > 14) {
            out += PrintExponent(exponentForm, exponentPrecision, m, e);
        } else {
            // Adding 12 keeps quotient and remainder from going negative. 12345 with 3 digits has
            // e = 4, so group 5 (k) and r = 1: the mantissa 1.23 becomes 12.3 and the text
            // "12.3k".
            int group = (e + 12) / 3;
            int r = (e + 12) % 3;
            double value = m * std::pow(10.0, r);
            // The value stays below 1000, so a precision of 3 is enough to keep %g out of its
            // exponent form.
            if (general)
                out += Print("%.*g", n > 3 ? n : 3, value);
            else
                out += Print("%.*f", n - 1 - r > 0 ? n - 1 - r : 0, value);
            out += kPrefix[group];
        }
    }
    text = out;
}

// Only Sign (+1 or -1), Digit (0 to 9) and Prefix (its factor) come with a value; for the others
// Classify leaves the caller's value alone.
enum CharClass { Separator, Point, Sign, Digit, ExponentMark, Prefix, Invalid };

// The class of the character at text[i] and its value; `length` is how many bytes it takes.
CharClass Classify(const std::string& text, std::size_t i, double& value, std::size_t& length)
{
    length = 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The UTF-8 micro sign has to be tested before the switch, which sees one byte at a time and
    // would reject 0xC2.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB5) {
        length = 2;
        value = 1E-6;
        return Prefix;
    }
    switch (c) {
    case ' ':
        return Separator;
    case ',':
    case '.':
        return Point;
    case '+':
        value = 1;
        return Sign;
    case '-':
        value = -1;
        return Sign;
    case 'E':
    case 'e':
        return ExponentMark;
    case 'a':
        value = 1E-18;
        return Prefix;
    case 'f':
        value = 1E-15;
        return Prefix;
    case 'p':
        value = 1E-12;
        return Prefix;
    case 'n':
        value = 1E-9;
        return Prefix;
    case 'u':
    // The micro sign as a single byte, as Latin-1 text has it.
    case 0xB5:
        value = 1E-6;
        return Prefix;
    case 'm':
        value = 1E-3;
        return Prefix;
    case 'k':
    case 'K':
        value = 1E3;
        return Prefix;
    case 'M':
        value = 1E6;
        return Prefix;
    case 'G':
        value = 1E9;
        return Prefix;
    case 'T':
        value = 1E12;
        return Prefix;
    default:
        if (c >= '0' && c <= '9') {
            value = c - '0';
            return Digit;
        }
        return Invalid;
    }
}

} // namespace

double NormalizeMantissa(double x, int digits, int& exponent)
{
    exponent = 0;
    if (!std::isfinite(x))
        return x; // infinities and not-a-number come back as they are, with exponent 0
    if (x >= 1E-40) {
        double a = std::log10(x);
        // A logarithm a hair below 0 counts as 0: 0.99999999999 gets exponent 0, where floor alone
        // would give -1.
        exponent = std::fabs(a) < 1E-10 ? 0 : static_cast<int>(std::floor(a));
    } else {
        x = 0.0;
    }
    // The scale moves the wanted digits before the point, so that floor(... + 0.5) rounds at the
    // last of them.
    double scale = std::pow(10.0, digits - 1);
    double m = std::floor(scale * (x * std::pow(10.0, -exponent)) + 0.5) / scale;
    // Rounding can carry into the next decade: 999.6 with 3 digits gives 1000 / 100 = 10, which
    // becomes 1 with exponent 3 and prints as "1.00k".
    if (m == 10.0) {
        ++exponent;
        m = 1.0;
    }
    return m;
}

// Keeps trailing zeros: 1500 with 3 digits and a prefix gives "1.50k".
void FormatNumberF(double x, int digits, int mode, std::string& text)
{
    FormatNumberImpl(x, digits, mode, false, text);
}

// Drops trailing zeros: the same 1500 gives "1.5k".
void FormatNumberG(double x, int digits, int mode, std::string& text)
{
    FormatNumberImpl(x, digits, mode, true, text);
}

void FormatNumber(double x, int digits, int mode, bool general, std::string& text)
{
    FormatNumberImpl(x, digits, mode, general, text);
}

bool ParseEngineeringNumber(const std::string& text, double& result)
{
    enum State {
        Start,
        SignState,
        Integer,
        PointState,
        Fraction,
        Exponent,
        ExponentSign,
        ExponentDigits,
        Done
    };
    State state = Start;
    double v = 0.0, s = 1.0, f = 1.0;
    double x = 0.0, t = 1.0;
    // Set first and written again only on success, so that each failing return leaves 0.
    result = 0.0;
    // The step is the length Classify reports, since the micro sign may take two bytes.
    for (std::size_t i = 0; i < text.size();) {
        double cv = 0.0;
        std::size_t length;
        CharClass cls = Classify(text, i, cv, length);
        i += length;
        switch (state) {
        case Start:
        case SignState:
            if (cls == Separator)
                break;
            if (cls == Sign) {
                // Repeated signs multiply, so "--5" is 5; blanks may stand between sign and
                // digits.
                s = state == Start ? cv : s * cv;
                state = SignState;
            } else if (cls == Digit) {
                v = cv;
                state = Integer;
            } else if (cls == Point) {
                v = 0;
                state = PointState;
            } else if (cls == ExponentMark) {
                // An exponent without a mantissa counts as 1 with the sign read so far: "-E3" is
                // -1000.
                v = state == Start ? 1 : s;
                state = Exponent;
            } else if (cls == Prefix) {
                v = state == Start ? cv : cv * s;
                state = Done;
            } else {
                return false;
            }
            break;
        case Integer:
        case PointState:
        case Fraction:
            if (cls == Digit && state == Integer) {
                v = v * 10 + cv;
            } else if (cls == Point && state == Integer) {
                state = PointState;
            } else if (cls == Digit) {
                // v collects the digits as if there were no point and f keeps the power of ten to
                // undo that: 1.25 gives v = 125 and f = 0.01.
                v = v * 10 + cv;
                f *= 0.1;
                state = Fraction;
            } else if (cls == ExponentMark) {
                // Sign and decimals go into v here, because the exponent states apply only the
                // power of ten.
                v = v * f * s;
                f = 1;
                state = Exponent;
            } else if (cls == Prefix) {
                v = cv * v * f * s;
                state = Done;
            } else if (cls == Separator) {
                v = v * f * s;
                state = Done;
            } else {
                return false;
            }
            break;
        case Exponent:
            if (cls == Sign) {
                t = cv;
                state = ExponentSign;
            } else if (cls == Digit) {
                t = 1;
                x = cv;
                state = ExponentDigits;
            } else {
                return false;
            }
            break;
        case ExponentSign:
            if (cls != Digit)
                return false;
            x = cv;
            state = ExponentDigits;
            break;
        case ExponentDigits:
            if (cls == Digit) {
                x = x * 10 + cv;
            } else if (cls == Separator) {
                v = v * std::pow(10.0, x * t);
                state = Done;
            } else {
                return false;
            }
            break;
        case Done:
            // Once the number is complete only a blank may follow: "5k " is 5000, "5kHz" fails.
            if (cls != Separator)
                return false;
            result = v;
            return true;
        }
    }
    // The text ended without a closing blank, so the factors still pending are applied here; in
    // Done v already holds them. Text that is empty or has only blanks and signs fails.
    switch (state) {
    case Start:
    case SignState:
        return false;
    case Integer:
    case PointState:
    case Fraction:
        v = v * f * s;
        break;
    case ExponentDigits:
        v = v * std::pow(10.0, x * t);
        break;
    default:
        break;
    }
    result = v;
    return true;
}
