/*
 * Computes tick positions for graph axes and decides where time labels go, without touching a
 * drawing context. Level axes are handed to the linear or logarithmic tick calculators, the linear
 * one with a minimum step that depends on the span. Time ticks come out as pairs of pixel and
 * time, and the label placement takes these ticks together with the text widths its caller
 * supplies. The functions share no state, so the results depend on the arguments alone.
 */
#include "graph/graph_axes.h"

#include <algorithm>
#include <cmath>

namespace {
// At most this many ticks are computed for one axis (a span of years at a 1-s step would otherwise
// make millions).
constexpr std::size_t kMaxTimeTicks = 10000;
} // namespace

int HistoryMinStep(bool vertical, double minimum, double maximum)
{
    if (!vertical)
        return 0;
    const double span = maximum - minimum;
    if (span > 30.0)
        return 10;
    if (span > 10.0)
        return 5;
    return 0;
}

AxisTicks HistoryAxisTicks(int maxTicks, double minimum, double maximum, bool vertical, bool fftMode,
                           bool linearLevelAxis)
{
    if (fftMode && !linearLevelAxis)
        return CalcLogTicks(maxTicks, minimum, maximum);
    return CalcLinearTicks(maxTicks, minimum, maximum, HistoryMinStep(vertical, minimum, maximum));
}

TimeAxisTicks CalcTimeAxisTicks(double minimum, double maximum, double sampleDuration, int plotLeft,
                                int plotRight)
{
    TimeAxisTicks out;
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return out;
    const double span = maximum - minimum;
    auto pixel = [&](double t) {
        // An empty or reversed span puts the tick at the left edge instead of dividing by zero.
        if (!(span > 0.0))
            return std::int32_t(plotLeft);
        // Limited to the 16-bit range before the cast, as converting an out-of-range double to an
        // integer is undefined.
        const double x = std::trunc((plotRight - plotLeft) * (t - minimum) / span + plotLeft);
        return std::int32_t(std::clamp(x, -32768.0, 32767.0));
    };
    auto add = [&](double t) { out.ticks.push_back({pixel(t), 0, t}); };

    if (span <= 3.0 && sampleDuration > 0.0 && sampleDuration < 1.0) {
        // Gives at most five ticks, all on samples: a span of 1 s at 0.125 s per sample has n = 9
        // and g = 2, so samples 0, 2, 4, 6 and 8 are ticked.
        const double n = std::trunc(span / sampleDuration) + 1.0;
        const double g = std::trunc((n - 1.0) / 5.0) + 1.0;
        for (double k = 0.0; k < n && out.ticks.size() < kMaxTimeTicks; k += g)
            add(minimum + k * sampleDuration);
    } else {
        static const double steps[] = {43200, 21600, 14400, 7200, 3600, 1800, 600, 300,
                                       120,   60,    30,    10,   5,    2,    1};
        double step = 1.0;
        // The steps descend, so the first match is the coarsest: a span of 60 s fails at 30 (2
        // steps) and takes 10 (6 steps).
        for (double s : steps)
            if (span / s > 5.0) {
                step = s;
                break;
            }
        for (double k = std::ceil(minimum / step); k * step <= maximum && out.ticks.size() < kMaxTimeTicks;
             ++k)
            add(k * step);
    }
    for (const CAxisInfo& t : out.ticks)
        if (t.time != std::floor(t.time))
            out.decimals = 3;
    return out;
}

std::vector<std::int32_t> PlaceTimeLabels(const std::vector<CAxisInfo>& ticks,
                                          const std::vector<std::int32_t>& widths, int c, int plotLeft,
                                          int plotRight)
{
    std::vector<std::int32_t> out(ticks.size(), kLabelSkipped);
    bool first = true;
    std::int32_t previousRight = 0;
    for (std::size_t i = 0; i < ticks.size() && i < widths.size(); ++i) {
        const std::int32_t w = widths[i];
        const std::int32_t lo = plotLeft - 6 * c + w / 2;
        const std::int32_t hi = plotRight + 4 * c - w / 2;
        std::int32_t centre = ticks[i].x;
        // In a narrow plot the limits can cross, and std::clamp is undefined for that.
        if (lo <= hi)
            centre = std::clamp(centre, lo, hi);
        const std::int32_t left = centre - w / 2;
        // A skipped label leaves previousRight alone, so the next one is measured against the last
        // label placed.
        if (!first && left - c < previousRight)
            continue;
        out[i] = left;
        previousRight = left + w;
        first = false;
    }
    return out;
}
