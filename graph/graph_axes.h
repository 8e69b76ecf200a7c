// Tick rules of the graph axes that do not depend on a drawing context: the history form's minimum
// step and tick kind, and the time axis of the history graph (tick times and pixels, label decimals,
// label placement without overlap).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "values/axis.h"

// One time-axis tick.
struct CAxisInfo {
    std::int32_t x = 0;
    std::int32_t unused = 0;
    double time = 0.0;
};

struct TimeAxisTicks {
    std::vector<CAxisInfo> ticks;
    // 3 when any tick time has a fraction of a second, else 0.
    int decimals = 0;
};

// The minimum major step of a history-form axis: vertical axes 10 above a span of 30, 5 above 10,
// else 0; horizontal axes 0.
int HistoryMinStep(bool vertical, double minimum, double maximum);

// Ticks of a history-form axis: logarithmic only with the FFT mode set and the linear level axis
// clear, linear (with the minimum step above) otherwise.
AxisTicks HistoryAxisTicks(int maxTicks, double minimum, double maximum, bool vertical, bool fftMode,
                           bool linearLevelAxis);

// The ticks of a time axis over [minimum, maximum] seconds, pixels between plotLeft and plotRight.
// sampleDuration: the duration of one sample of the active data (0 or less when there is none). Spans
// of at most 3 s with samples shorter than 1 s tick at samples; otherwise at whole multiples of the
// first step of 12, 6, 4, 2, 1 h, 30, 10, 5, 2, 1 min, 30, 10, 5, 2, 1 s with more than 5 steps in
// the span (1 s when none has). A range that is not finite gives no ticks.
TimeAxisTicks CalcTimeAxisTicks(double minimum, double maximum, double sampleDuration, int plotLeft,
                                int plotRight);

inline constexpr std::int32_t kLabelSkipped = INT32_MIN;

// Where the time labels go: each label's left x, or kLabelSkipped when it is skipped because it would overlap
// the previous drawn label (its left edge minus C lies left of that label's right end). A label's
// centre is kept inside plotLeft - 6C + w/2 .. plotRight + 4C - w/2.
std::vector<std::int32_t> PlaceTimeLabels(const std::vector<CAxisInfo>& ticks,
                                          const std::vector<std::int32_t>& widths, int aveCharWidth,
                                          int plotLeft, int plotRight);
