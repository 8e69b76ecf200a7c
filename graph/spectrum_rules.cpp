/*
 * Holds the calculations behind the spectrum and statistics drawings, apart from any window or
 * document: axis ticks and labels, contour levels, clipping, bar order, and sums over FFT lines.
 * The functions keep no state between calls; they take plain values and return new ones. Level
 * sums go through codes of 0.01 dB, which are turned into ratios, added and, for a band total,
 * turned back. Results that cannot be formed come back as an empty optional, an empty list or a
 * marker level, which the caller has to test for.
 */
#include "graph/spectrum_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/utilities.h"
#include "values/level_code.h"
#include "values/level_math.h"

namespace {

std::string Printf(const char* format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// A level as a code in 0.01 dB, truncated.
int TruncatedCode(double level)
{
    // Cuts toward zero instead of rounding: 45.678 becomes 4567 and -45.678 becomes -4567.
    return static_cast<int>(std::trunc(level * 100.0));
}

} // namespace

// L is a tenth of the shown span, so an axis gets roughly ten ticks. The limits are exclusive and
// the first match wins: a span of 1000 Hz gives L = 100, which passes 75, stops at 175 and yields
// a step of 100.
double FFTTickStep(double L)
{
    static const struct {
        double limit, step;
    } table[] = {{0.25, 0.1}, {0.75, 0.5}, {2, 1},     {3.5, 2},   {8, 5},       {18, 10},    {38, 25},
                 {75, 50},    {175, 100},  {375, 250}, {750, 500}, {1250, 1000}, {1750, 1500}};
    for (const auto& e : table)
        if (L < e.limit)
            return e.step;
    return 2000.0;
}

// The span picks the format, not the frequency, so the labels of one axis look alike. 12600 Hz
// reads "13k" over a span of 20000 Hz and "12.6k" over 5000 Hz.
std::string FFTTickLabel(double frequency, double spanHz)
{
    if (spanHz > 10000.0)
        return Printf("%.0fk", frequency / 1000.0);
    if (spanHz > 2500.0)
        return Printf("%.1fk", frequency / 1000.0);
    if (spanHz > 50.0)
        return Printf("%.0f", frequency);
    return Printf("%.1f", frequency);
}

std::vector<FFTAxisTick> FFTAxisTicks(int firstLine, int lastLine, int zoom, double start, double xMin,
                                      double xMax, int plotLeft, int plotWidth)
{
    std::vector<FFTAxisTick> ticks;
    // Equal x limits would divide by zero in the pixel formula.
    if (lastLine < firstLine || !(xMax != xMin))
        return ticks;
    const double span = FFTSpanFromZoom(zoom);
    // 429 lines have 428 intervals between them.
    const double d = span / 428.0;
    const double f1 = FFTLineToFrequency(firstLine, span, start);
    const double f2 = FFTLineToFrequency(lastLine, span, start);
    auto add = [&](double f) {
        // (f - start) / d turns the frequency back into a line position, possibly fractional,
        // because the x limits are counted in lines.
        const double p = plotLeft + plotWidth * ((f - start) / d - xMin) / (xMax - xMin);
        FFTAxisTick t;
        t.frequency = f;
        // Limited to 16 bits, so a tick far outside the plot keeps a usable pixel value.
        t.pixel = static_cast<std::int32_t>(std::clamp(std::trunc(p), -32768.0, 32767.0));
        t.label = FFTTickLabel(f, f2 - f1);
        ticks.push_back(std::move(t));
    };
    const int k = lastLine - firstLine + 1;
    // With ten lines or fewer, each line gets its own tick, whatever its frequency.
    if (k <= 10) {
        for (int i = 0; i < k; ++i)
            add(f1 + i * d);
        return ticks;
    }
    const double M = FFTTickStep((f2 - f1) / 10.0);
    // The first tick is a multiple of M, and half a line of tolerance lets a limit that is itself
    // a multiple count. From 1000 to 2000 Hz with d = 2.34 and M = 100, 998.83 / 100 truncates to
    // 9, so the first tick is 1000; 10 more follow, up to 2000.
    const double first = M * (std::trunc((f1 - d / 2.0) / M) + 1.0);
    const double further = std::trunc((d / 2.0 + f2 - first) / M);
    for (int i = 0; i <= int(std::clamp(further, -1.0, 1000.0)); ++i)
        add(first + i * M);
    return ticks;
}

std::vector<std::int32_t> PlaceBandLabels(const std::vector<std::int32_t>& positions,
                                          const std::vector<std::int32_t>& widths, int C, int plotLeft,
                                          int plotRight)
{
    std::vector<std::int32_t> out(positions.size(), kBandLabelSkipped);
    bool any = false;
    std::int32_t previousRight = 0;
    for (std::size_t i = 0; i < positions.size() && i < widths.size(); ++i) {
        const int w = widths[i];
        // An empty label takes no room and does not hold back the next one.
        if (w <= 0)
            continue;
        // A label may reach 6 C beyond the plot on the left and 4 C on the right; labels near the
        // ends are shifted inwards to keep to that.
        const int lo = plotLeft - 6 * C + w / 2, hi = plotRight + 4 * C - w / 2;
        int centre = positions[i];
        // The lower bound is applied last and wins when a wide label makes hi smaller than lo, a
        // case std::clamp does not allow.
        centre = std::min(centre, hi);
        centre = std::max(centre, lo);
        const int left = centre - w / 2;
        // Earlier labels win: one closer than C / 2 to the last placed label is skipped. With C =
        // 8 and widths of 20, a label at 100 ends at 110, so one at 120 is dropped and one at 124
        // stays.
        if (any && left - C / 2 < previousRight)
            continue;
        out[i] = centre;
        previousRight = left + w;
        any = true;
    }
    return out;
}

std::vector<int> ContourValues(int plotHeight)
{
    // About one contour per 20 pixels of height. The integer divisions matter: a height of 200
    // gives b = 10, first = 10 and step = 11, hence 10, 21 and so on up to 109. With b at most 12
    // the step is at least 9, so the loop ends.
    const int b = std::clamp(plotHeight / 20, 1, 12);
    const int first = 10 * ((120 / (b + 1)) / 10);
    const int step = 110 / b;
    std::vector<int> values;
    for (int v = first; v <= 110; v += step)
        values.push_back(v);
    return values;
}

double ContourLevelForLabel(const std::string& label, double loudness, bool diffuseField)
{
    const char* begin = label.data();
    const char* end = begin + label.size();
    // std::from_chars does not skip leading blanks itself. It also ignores the locale, so the
    // decimal point is always a dot.
    while (begin < end && *begin == ' ')
        ++begin;
    double frequency = 0.0;
    const auto result = std::from_chars(begin, end, frequency);
    if (result.ec != std::errc() || !(frequency != 0.0) || !std::isfinite(loudness))
        return -326.0;
    // Contours exist here in steps of ten, rounded down: 47 uses the contour of 40.
    const double rounded = 10.0 * std::floor(loudness / 10.0);
    const int index = BandIndexFromFrequency(frequency, BAND_TYPE_THIRD_OCTAVE);
    if (index == BAND_INDEX_NONE)
        return -326.0;
    const double level = EqualLoudnessSPL(rounded, index, BAND_TYPE_THIRD_OCTAVE, diffuseField);
    // Both marker values become the one undefined level, so callers have a single value to test.
    return (level == -327.0 || level == 327.0) ? -326.0 : level;
}

namespace {

// Liang-Barsky: the part of a-b inside the rectangle, as parameters t0 <= t1; false when none.
bool ClipSegment(double x0, double y0, double x1, double y1, const platform::Rect& r, double& t0, double& t1)
{
    // For each side, a negative p means the segment runs inwards and can raise t0, a positive p
    // that it runs outwards and can lower t1. From x = 0 to 10 with the left side at 4, p is -10
    // and q is -4, so t0 becomes 0.4. Points on a side count as inside.
    t0 = 0.0;
    t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - r.left, r.right - x0, y0 - r.top, r.bottom - y0};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: there is no crossing to compute, and the segment is either wholly
        // beyond it or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

platform::Point At(const platform::Point& a, const platform::Point& b, double t)
{
    return {static_cast<std::int32_t>(std::lround(a.x + t * (b.x - a.x))),
            static_cast<std::int32_t>(std::lround(a.y + t * (b.y - a.y)))};
}

} // namespace

std::vector<std::vector<platform::Point>> ClipPolyline(const std::vector<platform::Point>& points,
                                                       const std::vector<bool>& valid,
                                                       const platform::Rect& rect)
{
    std::vector<std::vector<platform::Point>> pieces;
    bool open = false; // the last piece ends at the previous point
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // Points beyond the end of a shorter valid list count as invalid. One invalid point breaks
        // the line on both of its sides.
        const bool ok = i + 1 < valid.size() && valid[i] && valid[i + 1];
        double t0 = 0.0, t1 = 1.0;
        if (!ok || !ClipSegment(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, rect, t0, t1)) {
            open = false;
            continue;
        }
        const platform::Point a = At(points[i], points[i + 1], t0);
        const platform::Point b = At(points[i], points[i + 1], t1);
        // A piece goes on only if the previous segment reached its end point unclipped and this
        // one starts unclipped; then a is already its last point and just b is added.
        if (!(open && t0 == 0.0))
            pieces.push_back({a});
        pieces.back().push_back(b);
        open = t1 == 1.0;
    }
    return pieces;
}

std::vector<int> BarOrder(std::span<const double> values, bool fftMode)
{
    std::vector<int> order;
    if (values.empty())
        return order;
    // FFT spectra use the first set alone, however many values are given.
    if (fftMode)
        return {0};
    for (int i = 0; i < int(values.size()); ++i)
        order.push_back(i);
    // NaN counts as the lowest value, so the ordering stays a strict weak one.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Rising order, with equal values left in set order by the stable sort: {50, NaN, 40}
        // gives 1, 2, 0.
        const double x = values[std::size_t(a)], y = values[std::size_t(b)];
        if (std::isnan(y))
            return false;
        if (std::isnan(x))
            return true;
        return x < y;
    });
    return order;
}

int BarInset(int width)
{
    if (width >= 51)
        return 10;
    if (width >= 26)
        return 5;
    if (width >= 6)
        return 1;
    return 0;
}

std::uint32_t BarHatchStyle(int set)
{
    static const std::uint32_t styles[] = {5, 4, 3, 2};
    // The remainder of a negative number is negative in C++, hence the + 4: set -1 takes the last
    // style, and set 5 the second.
    return styles[std::size_t(((set % 4) + 4) % 4)];
}

unsigned FFTScalingNameId(int scaling)
{
    static const unsigned ids[] = {3003, 3002, 3000, 3001, 3004, 3010};
    return scaling >= 0 && scaling < 6 ? ids[scaling] : 0u;
}

std::vector<int> HarmonicOrder(int c, int n)
{
    std::vector<int> order;
    if (n < 1)
        return order;
    // Starts at c, goes up to n, then down from c - 1 to 1, naming each harmonic once: c = 3 and n
    // = 5 give 3, 4, 5, 2, 1.
    c = std::clamp(c, 1, n);
    for (int h = c; h <= n; ++h)
        order.push_back(h);
    for (int h = c - 1; h >= 1; --h)
        order.push_back(h);
    return order;
}

std::optional<int> DeltaBandTotalCode(std::span<const double> levels, int scaling, int windowKind,
                                      double span)
{
    if (scaling == 2 || scaling == 3 || levels.empty())
        return std::nullopt;
    double sum = 0.0;
    for (double level : levels) {
        // One unusable level, NaN included, voids the whole total. The limit also keeps the code
        // within 16 bits, as 326.99 becomes 32699.
        if (IsSpecialLevel(level) || !(std::fabs(level) < 327.0))
            return std::nullopt;
        // Ratios are added, not decibels: two lines of 60 dB make about 63 dB.
        sum += LevelCodeToRatio(static_cast<std::int16_t>(TruncatedCode(level)));
    }
    int code = RatioToLevelCode(sum);
    if (scaling == 4 || scaling == 5)
        code += RatioToLevelCode(span / 428.0);
    else if (windowKind == 1)
        code -= 176;
    return code;
}

std::optional<double> TotalHarmonicDistortion(double fundamental, std::span<const double> others)
{
    auto ratio = [](double level) -> std::optional<double> {
        if (IsSpecialLevel(level) || !(std::fabs(level) < 327.0))
            return std::nullopt;
        return LevelCodeToRatio(static_cast<std::int16_t>(TruncatedCode(level)));
    };
    // A fundamental or harmonic without a usable level gives no result, instead of a figure that
    // leaves it out.
    const auto e1 = ratio(fundamental);
    if (!e1)
        return std::nullopt;
    double E = 0.0;
    for (double level : others) {
        const auto e = ratio(level);
        if (!e)
            return std::nullopt;
        E += *e;
    }
    const double total = *e1 + E;
    if (!(total > 0.0))
        return std::nullopt;
    // Relative to the total with the fundamental included, not to the fundamental alone: ratios of
    // 3 and 1 give 100 * 1 / 2 = 50 percent.
    return 100.0 * std::sqrt(E) / std::sqrt(total);
}

std::string FormatTenth(std::optional<double> value)
{
    return value ? Printf("%.1f", *value) : std::string("---");
}

int LnRowCount(int count, int plotTop, int plotBottom, int rowHeight)
{
    int rows = 0;
    // A row counts when its top lies above the plot's bottom, so the last one may reach below it.
    // Rows of 16 from 20 to 70 start at 20, 36, 52 and 68, which makes 4. The count ends the loop
    // even for a height of 0.
    while (rows < count && plotTop + rows * rowHeight < plotBottom)
        ++rows;
    return rows;
}

LnEntry LnRowEntry(double level, double firstLowerEdge, double lastUpperEdge)
{
    // The two marker levels are compared exactly, and the edge of the shown range is written in
    // their place, such as "<" with 30.0.
    if (level == -327.0)
        return {"<", firstLowerEdge};
    if (level == 327.0)
        return {">", lastUpperEdge};
    return {"=", level};
}

std::string StatisticsReadOutItem(const std::string& title, double percent)
{
    // The trailing blanks separate this item from the next, as the caller appends them in a row.
    return title + Printf(": %.1f%%   ", percent);
}
