// The rules of the spectrum and statistics graphs that need no drawing context: FFT axis ticks and
// their labels, label placement, equal-loudness contour values and their clipping, the order and
// inset of stacked bars, the hatch styles of black-and-white bars, the harmonic visiting order and the
// read-out arithmetic (delta-band totals, THD), and the rows of the Ln list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi.h"

// ---- FFT axis ----

struct FFTAxisTick {
    double frequency = 0.0;
    std::int32_t pixel = 0;
    std::string label;
};

// The tick step in Hz for a tenth of the shown span (L): 0.1, 0.5, 1, 2, 5, 10, 25, 50, 100, 250, 500,
// 1000, 1500, else 2000.
double FFTTickStep(double tenthOfSpan);
// "%.0fk" of kHz when the span f2 - f1 exceeds 10,000 Hz, "%.1fk" above 2,500, "%.0f" of Hz above 50,
// else "%.1f".
std::string FFTTickLabel(double frequency, double spanHz);
// The ticks of the visible lines firstLine..lastLine at a zoom exponent and start frequency, mapped into
// plotLeft + plotWidth * ((f - start) / d - xMin) / (xMax - xMin). Ten lines or fewer tick at every
// line; otherwise at multiples of the step.
std::vector<FFTAxisTick> FFTAxisTicks(int firstLine, int lastLine, int zoom, double start, double xMin,
                                      double xMax, int plotLeft, int plotWidth);

// Where the labels of an axis go: each label's centre, or kBandLabelSkipped. A label is kept within
// plotLeft - 6 C + w / 2 .. plotRight + 4 C - w / 2, and skipped when it has no width or its left edge
// less C / 2 reaches into the previous written label.
inline constexpr std::int32_t kBandLabelSkipped = INT32_MIN;
std::vector<std::int32_t> PlaceBandLabels(const std::vector<std::int32_t>& positions,
                                          const std::vector<std::int32_t>& widths, int aveCharWidth,
                                          int plotLeft, int plotRight);

// ---- loudness contours ----

// The loudness levels in phon at which contours are drawn on a plot of the given height (before they
// are rounded down to tens): b = height / 20 within 1..12, first 10 trunc(120 / (b + 1) / 10), step
// 110 / b, while at most 110.
std::vector<int> ContourValues(int plotHeight);
// The contour level of a band label at a loudness level: -326 when the label reads as 0 or no number,
// else the equal-loudness level of the third-octave band of the label's frequency at the loudness level
// rounded down to tens, for free-field or diffuse-field listening; -327 and +327 become -326.
double ContourLevelForLabel(const std::string& label, double loudness, bool diffuseField);
// The pieces of a polyline within a rectangle (edges included): points flagged false break the line,
// segments leaving the rectangle are cut at its edge and the line resumes where it comes back.
std::vector<std::vector<platform::Point>> ClipPolyline(const std::vector<platform::Point>& points,
                                                       const std::vector<bool>& valid,
                                                       const platform::Rect& rect);

// ---- bars ----

// The order in which the sets of one band are stacked: ascending by value with NaN lowest (ties keep
// the set order); in FFT mode only the first set.
std::vector<int> BarOrder(std::span<const double> values, bool fftMode);
// The inset of each side of every bar from the width of the first visible bar: 10 from 51 pixels, 5
// from 26, 1 from 6, else 0 (and only the first bar's left edge moves right by one pixel).
int BarInset(int width);
// The hatch style of the k-th set of a black-and-white print: 5, 4, 3, 2, then again from 5.
std::uint32_t BarHatchStyle(int set);

// ---- FFT read-outs ----

// The string id of the name of an FFT scaling (3003 RMS, 3002 Power, 3000 Peak, 3001 Peak to Peak,
// 3004 ESD, 3010 PSD); 0 for a scaling outside 0..5.
unsigned FFTScalingNameId(int scaling);
// The harmonics in visiting order: c, c + 1, ..., n, c - 1, ..., 1 (n in all; c taken within 1..n).
std::vector<int> HarmonicOrder(int cursorHarmonic, int count);
// The level code (0.01 dB) of a delta band: the summed power ratios of the lines' levels (each
// truncated to a code), plus the code of the line spacing for the spectral densities (scalings 4, 5),
// else minus 176 for the Hanning window. None when a level is special or the scaling is peak (2) or
// peak to peak (3).
std::optional<int> DeltaBandTotalCode(std::span<const double> levels, int scaling, int windowKind,
                                      double span);
// 100 sqrt(E) / sqrt(e1 + E) from the fundamental's level and the other harmonics' levels (truncated to
// codes); none when a level is special.
std::optional<double> TotalHarmonicDistortion(double fundamental, std::span<const double> others);
// "%.1f" of a value, or "---".
std::string FormatTenth(std::optional<double> value);

// ---- statistics ----

// How many Ln rows of height rowHeight fit from plotTop: a row is written while its top lies above
// plotBottom and values remain.
int LnRowCount(int count, int plotTop, int plotBottom, int rowHeight);
// The sign and the value of an Ln row: "<" with the first class's lower edge for a level of -327, ">"
// with the last class's upper edge for +327, "=" with the level otherwise.
struct LnEntry {
    std::string sign;
    double value = 0.0;
};
LnEntry LnRowEntry(double level, double firstLowerEdge, double lastUpperEdge);
// A set's part of the statistics read-out: its title, ": " and the percentage "%.1f%%   " (the title is
// text, never a format).
std::string StatisticsReadOutItem(const std::string& title, double percent);
