// Levels in dB: the special levels, the tests on a level, its text, energetic sums and averages.
#pragma once

#include <ostream>
#include <string>

// Special levels: exact doubles that stand in a level's place when there is no measured level.
inline constexpr double DB_NO_VALUE = -327.0;
inline constexpr double DB_UNDEFINED = -326.0;
inline constexpr double DB_OVER_RANGE = 327.0;
// The smallest positive normalised double: not a level either ("---"), but no special level.
inline constexpr double DB_INVALID_MINIMUM = 2.2250738585072014E-308;

// An energy pair: the sum of duration-weighted power ratios and the summed duration (or weight).
class CdBEnergy {
public:
    CdBEnergy(double energy = 0.0, double duration = 0.0) : m_energy(energy), m_duration(duration) {}
    CdBEnergy& operator+=(const CdBEnergy& o)
    {
        m_energy += o.m_energy;
        m_duration += o.m_duration;
        return *this;
    }
    CdBEnergy& operator-=(const CdBEnergy& o)
    {
        m_energy -= o.m_energy;
        m_duration -= o.m_duration;
        return *this;
    }

    double m_energy;
    double m_duration;
};

// Accumulates levels: a duration-weighted energetic mean and an energetic sum.
class CdBAverage {
public:
    CdBAverage(double meanLevel = 0.0, double meanDuration = 0.0, double sumLevel = 0.0,
               double sumWeight = 0.0)
        : m_meanLevel(meanLevel), m_meanDuration(meanDuration), m_sumLevel(sumLevel), m_sumWeight(sumWeight)
    {
    }
    // The levels added must be valid.
    CdBAverage& operator+=(const CdBAverage& other);

    double m_meanLevel;
    double m_meanDuration;
    double m_sumLevel;
    double m_sumWeight;
};

class CdBValue {
public:
    CdBValue(double level = DB_NO_VALUE) : m_value(level) {}
    // The level of an energy pair at the exchange rate 3, 4 or 5 dB; -327.0 when the duration is not
    // positive.
    CdBValue(const CdBEnergy& energy, int exchangeRate);

    operator double() const { return m_value; }
    double GetValue() const { return m_value; }

    // The three special-level tests are also true for not-a-number.
    static bool IsNone(double level) { return level == DB_NO_VALUE || level != level; }
    static bool IsUndefined(double level) { return level == DB_UNDEFINED || level != level; }
    static bool IsOver(double level) { return level == DB_OVER_RANGE || level != level; }
    static bool IsValid(double level)
    {
        return !IsNone(level) && !IsUndefined(level) && !IsOver(level) && level != DB_INVALID_MINIMUM;
    }
    bool IsNone() const { return IsNone(m_value); }
    bool IsUndefined() const { return IsUndefined(m_value); }
    bool IsOver() const { return IsOver(m_value); }
    bool IsValid() const { return IsValid(m_value); }

    // Multiplies the stored number by 10^(level / 10) when the level is valid.
    CdBValue& operator*=(double level);

    // The level rounded to one decimal ("---" or "+++" for the special levels), " dB" behind a valid
    // level when unit is set.
    std::string Format(bool unit) const;
    // A valid level through a printf format with one floating-point conversion (at most 60 characters);
    // otherwise, or with an empty format, what Format gives.
    std::string FormatWith(const std::string& format, bool unit) const;

    static constexpr int kDisplayDecimals = 1;

private:
    double m_value;
};

// "---" for -327.0, -326.0, not-a-number and the invalid minimum, "+++" for +327.0, otherwise the
// number with one decimal.
std::ostream& operator<<(std::ostream& os, const CdBValue& value);
