#include "values/db_value.h"

#include <cctype>
#include <cmath>
#include <locale>
#include <sstream>
#include <string_view>

#include "values/level_math.h"
#include "platform/numeric_locale.h"
#include "values/display_strings.h"

namespace {

// True when the format holds no conversion (the level is then not written) or one that takes a
// double: flags, a width and a
// precision written as digits, no length modifier or "l" (which changes nothing for a double, so
// "%.2lf" is "%.2f"), then f, F, e, E, g, G, a or A. "*" widths, "L" (long double) and the other
// length modifiers and conversions take other arguments and are refused.
bool TakesAtMostOneDouble(const std::string& format)
{
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (++i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos)
            ++i;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                ++i;
        }
        if (i < format.size() && format[i] == 'l')
            ++i;
        if (i >= format.size() || std::string_view("fFeEgGaA").find(format[i]) == std::string_view::npos)
            return false;
        ++conversions;
    }
    return conversions <= 1;
}

} // namespace

CdBValue::CdBValue(const CdBEnergy& energy, int exchangeRate) : m_value(DB_NO_VALUE)
{
    if (!(energy.m_duration > 0.0))
        return;
    switch (exchangeRate) {
    case 3:
        m_value = EnergyToLevel(energy.m_energy, energy.m_duration, false);
        break;
    case 4:
        m_value = 13.28771238 * std::log10(energy.m_energy / energy.m_duration);
        break;
    case 5:
        m_value = 16.60964047 * std::log10(energy.m_energy / energy.m_duration);
        break;
    default:
        break;
    }
}

CdBAverage& CdBAverage::operator+=(const CdBAverage& o)
{
    if (m_meanDuration == 0.0) {
        m_meanLevel = o.m_meanLevel;
        m_meanDuration = o.m_meanDuration;
    } else {
        double e1 = LevelToEnergy(m_meanLevel, m_meanDuration, false);
        double e2 = LevelToEnergy(o.m_meanLevel, o.m_meanDuration, false);
        m_meanDuration += o.m_meanDuration;
        m_meanLevel = EnergyToLevel(e1 + e2, m_meanDuration, false);
    }
    if (m_sumWeight == 0.0) {
        m_sumLevel = o.m_sumLevel;
        m_sumWeight = o.m_sumWeight;
    } else {
        double e1 = LevelToEnergy(m_sumLevel, m_sumWeight, false);
        double e2 = LevelToEnergy(o.m_sumLevel, o.m_sumWeight, false);
        m_sumLevel = EnergyToLevel(e1 + e2, 1.0, false);
    }
    return *this;
}

CdBValue& CdBValue::operator*=(double level)
{
    if (IsValid(level))
        m_value *= LevelToEnergy(level, 1.0, false);
    return *this;
}

std::ostream& operator<<(std::ostream& os, const CdBValue& value)
{
    double v = value.GetValue();
    if (v == DB_NO_VALUE || v == DB_UNDEFINED || v != v)
        return os << strNoLevel;
    if (v == DB_OVER_RANGE)
        return os << strOverLevel;
    if (v == DB_INVALID_MINIMUM)
        return os << strNoLevel;
    // Rounded half away from zero to the display precision (65.25 is "65.3"), never "-0.0", and on
    // the "C" rules whatever the stream's or the program's locale.
    v = RoundToDecimals(v, CdBValue::kDisplayDecimals);
    if (v == 0.0)
        v = 0.0;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.setf(std::ios::fixed, std::ios::floatfield);
    text.precision(CdBValue::kDisplayDecimals);
    text << v;
    return os << text.str();
}

std::string CdBValue::Format(bool unit) const
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    if (IsValid()) {
        // The rounding gives -0.0 for 0 and small negative levels; a level of 0 is written "0.0".
        double rounded = RoundToDecimals(m_value, kDisplayDecimals);
        os << CdBValue(rounded == 0.0 ? 0.0 : rounded);
        if (unit)
            os << " dB";
    } else {
        os << *this;
    }
    return os.str();
}

std::string CdBValue::FormatWith(const std::string& format, bool unit) const
{
    if (!IsValid() || format.empty() || !TakesAtMostOneDouble(format))
        return Format(unit);
    // At most 60 characters before the unit. A negative level that the format rounds to zero, and
    // -0.0 itself, is written as zero ("0.0", not "-0.0").
    double value = m_value;
    if (std::signbit(value) &&
        platform::FormatClassic(format.c_str(), -value) == platform::FormatClassic(format.c_str(), 0.0))
        value = 0.0;
    std::string text = platform::FormatClassic(format.c_str(), value).substr(0, 60);
    if (unit)
        text += " dB";
    return text;
}
