// The tick operations of the axes. Values and positions accumulate step by step from the first tick.
#include <cmath>
#include <utility>

#include "values/axis.h"

namespace {

// Both ends may be finite while their distance is not: -1e308 to 1e308 overflows to infinity, and
// the positions are divided by that distance. Not-a-number fails isfinite.
bool UsableRange(double lo, double hi)
{
    return std::isfinite(lo) && std::isfinite(hi) && lo < hi && std::isfinite(hi - lo);
}

// The last test refuses subnormal lower ends whose power of ten underflows to 0. The log loops
// start at that power and multiply, so from 0 they would never pass hi.
bool UsableLogRange(double lo, double hi)
{
    return UsableRange(lo, hi) && lo > 0.0 && std::pow(10.0, std::floor(std::log10(lo))) > 0.0;
}

// Replaces what the caller's vectors held, so a refused range leaves them empty with both counts
// 0.
void HandOut(AxisTicks&& ticks, std::vector<double>& majorValues, std::vector<double>& majorPositions,
             std::vector<double>& minorPositions, int& majorCount, int& minorCount)
{
    majorValues = std::move(ticks.majorValues);
    majorPositions = std::move(ticks.majorPositions);
    minorPositions = std::move(ticks.minorPositions);
    // Counted on the destination, because the source has been moved from.
    majorCount = static_cast<int>(majorValues.size());
    minorCount = static_cast<int>(minorPositions.size());
}

} // namespace

void SplitMantissa(double s, double& mantissa, double& power)
{
    // log10(0) is minus infinity, which would make the power 0 and the mantissa 0/0.
    if (s == 0.0) {
        mantissa = 0.0;
        power = 1.0;
        return;
    }
    // The mantissa keeps the sign: -250 gives power 100 and mantissa -2.5.
    power = std::pow(10.0, std::floor(std::log10(std::fabs(s))));
    mantissa = s / power;
}

AxisTicks CalcLinearTicks(int maxTicks, double lo, double hi, int minStep)
{
    AxisTicks ticks;
    if (maxTicks < 1 || !UsableRange(lo, hi))
        return ticks;
    const double range = hi - lo;
    // minStep is a lower bound for the step before it is rounded up to a round number.
    const double s = range / maxTicks > minStep ? range / maxTicks : double(minStep);
    double a, p;
    SplitMantissa(s, a, p);
    // Rounds the mantissa up to 1, 2, 4, 5 or 10, so the range holds at most maxTicks steps. For 0
    // to 100 with maxTicks 8 and minStep 1, s is 12.5, a is 1.25, u is 2 and the majors stand 20
    // apart.
    const int u = a > 5 ? 10 : a > 4 ? 5 : a > 2 ? 4 : a > 1 ? 2 : 1;
    const double major = u * p;
    // The power can underflow to 0 or the product overflow; neither gives a step the loops below
    // can use.
    if (!(major > 0.0) || !std::isfinite(major))
        return ticks;

    double v = std::ceil(lo / major) * major;
    double pos = (v - lo) / range;
    const double posStep = major / range;
    while (pos <= 1.0) {
        // Clears the rounding residue that repeated adding leaves at zero, and the -0.0 that ceil
        // can give. The position is not changed.
        ticks.majorValues.push_back(std::fabs(v) < 1e-6 ? 0.0 : v);
        ticks.majorPositions.push_back(pos);
        v += major;
        pos += posStep;
    }

    // Minors stand one power of ten apart, 10 in the example above. With u at 10 they coincide
    // with the majors.
    const double minor = u == 10 ? 10 * p : p;
    const double minorStep = minor / range;
    for (double m = (std::ceil(lo / minor) * minor - lo) / range; m <= 1.0; m += minorStep)
        ticks.minorPositions.push_back(m);
    return ticks;
}

AxisTicks CalcLogTicks(int maxTicks, double lo, double hi)
{
    AxisTicks ticks;
    // Two ticks at least, since maxTicks - 1 is a divisor below.
    if (maxTicks < 2 || !UsableLogRange(lo, hi))
        return ticks;
    const double l0 = std::log10(lo);
    const double r = std::log10(hi) - l0;
    const double d = std::ceil(std::log10(hi)) - std::floor(l0);
    // The majors advance by whole decades, by more than one when d exceeds maxTicks - 1.
    const double q = std::pow(10.0, std::ceil(d / (maxTicks - 1)));
    const double start = std::pow(10.0, std::floor(l0));

    static const double kFactors[] = {1, 2, 3, 5};
    // The log10 of the factor at the same index; both tables must change together.
    static const double kLogs[] = {0, 0.301029995664, 0.477121254719, 0.698970004336};
    for (double t = start; t <= hi; t *= q) {
        for (int f = 0; f < 4; ++f) {
            // Density picks the factors 1, 2, 5 or 1, 3 or 1 alone. For 20 to 20000, d is 4, so
            // maxTicks 10 lies between 8 and 12 and gives 30, 100, 300, 1000, 3000, 10000.
            const bool wanted = maxTicks > 3 * d                          ? (f == 0 || f == 1 || f == 3)
                                : (maxTicks > 2 * d && maxTicks <= 3 * d) ? (f == 0 || f == 2)
                                                                          : f == 0;
            const double v = t * kFactors[f];
            if (wanted && v >= lo && v <= hi) {
                ticks.majorValues.push_back(v);
                ticks.majorPositions.push_back((std::log10(t) + kLogs[f] - l0) / r);
            }
        }
    }
    // Steps by 10 and not by q, so decades without a major still get their minors.
    for (double t = start; t <= hi; t *= 10.0) {
        for (int k = 1; k <= 9; ++k) {
            const double v = k * t;
            if (v >= lo && v <= hi)
                ticks.minorPositions.push_back((std::log10(v) - l0) / r);
        }
    }
    return ticks;
}

AxisTicks CalcOctaveTicks(int maxTicks, double lo, double hi)
{
    AxisTicks ticks;
    // The start is rounded down to a multiple of three decades, which can underflow where the
    // single decade did not: 1e-322 would start at 10^-324, which is 0.
    if (maxTicks < 1 || !UsableLogRange(lo, hi) ||
        !(std::pow(10.0, 3 * std::floor(std::log10(lo) / 3)) > 0.0))
        return ticks;
    const double l0 = std::log10(lo);
    const double r = std::log10(hi) - l0;
    const double f = (std::ceil(std::log10(hi) / 3) - std::floor(l0 / 3)) * 3;
    const double q = std::pow(10.0, 3 * std::ceil(f / (maxTicks - 1) / 3));
    const double start = std::pow(10.0, 3 * std::floor(l0 / 3));

    // Ten steps of roughly a factor of 2 fill three decades; kLogs holds their log10 and kFive
    // marks every second one, index by index.
    static const double kFactors[] = {1, 2, 4, 8, 16, 31.5, 63, 125, 250, 500};
    static const double kLogs[] = {0,
                                   0.301029995664,
                                   0.602059991328,
                                   0.903089986992,
                                   1.204119982656,
                                   1.49831055379,
                                   1.799340549454,
                                   2.096910013008,
                                   2.397940008672,
                                   2.698970004336};
    static const bool kFive[] = {true, false, true, false, true, false, true, false, true, false};
    // For 20 to 20000, r is 3 and the limits are about 11 and 6. With maxTicks 10 every second
    // factor is taken, giving 63, 250, 1000, 4000, 16000.
    const bool all = maxTicks > 3.667 * r;
    const bool five = !all && maxTicks > 2 * r;
    for (double t = start; t <= hi; t *= q) {
        for (int i = 0; i < 10; ++i) {
            const bool wanted = all || (five && kFive[i]) || i == 0;
            const double v = t * kFactors[i];
            if (wanted && v >= lo && v <= hi) {
                ticks.majorValues.push_back(v);
                ticks.majorPositions.push_back((std::log10(t) + kLogs[i] - l0) / r);
            }
        }
    }
    for (double t = start; t <= hi; t *= q) {
        for (double factor : kFactors) {
            const double v = t * factor;
            if (v >= lo && v <= hi)
                ticks.minorPositions.push_back((std::log10(v) - l0) / r);
        }
    }
    return ticks;
}

void CalcLinearTicks(int maxTicks, double lo, double hi, std::vector<double>& majorValues,
                     std::vector<double>& majorPositions, std::vector<double>& minorPositions,
                     int& majorCount, int& minorCount, int minStep)
{
    HandOut(CalcLinearTicks(maxTicks, lo, hi, minStep), majorValues, majorPositions, minorPositions,
            majorCount, minorCount);
}

void CalcLogTicks(int maxTicks, double lo, double hi, std::vector<double>& majorValues,
                  std::vector<double>& majorPositions, std::vector<double>& minorPositions, int& majorCount,
                  int& minorCount)
{
    HandOut(CalcLogTicks(maxTicks, lo, hi), majorValues, majorPositions, minorPositions, majorCount,
            minorCount);
}

void CalcOctaveTicks(int maxTicks, double lo, double hi, std::vector<double>& majorValues,
                     std::vector<double>& majorPositions, std::vector<double>& minorPositions,
                     int& majorCount, int& minorCount)
{
    HandOut(CalcOctaveTicks(maxTicks, lo, hi), majorValues, majorPositions, minorPositions, majorCount,
            minorCount);
}
