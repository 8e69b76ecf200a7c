// Free helpers the whole program shares: numbers, levels, bands and FFT lines, equal loudness, standard
// colours and texts.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/level_math.h" // rounding, level to energy and back, special levels

// The number with the given decimals (rounded half up), the locale's decimal separator (as start-up
// read it, app/locale_settings.h) and the fraction padded with zeros in front; a fraction that rounds
// to 0 is left out entirely (7 with two decimals is "7"). Negative numbers are written as "-" and the
// text of their magnitude.
std::string FormatDecimal(double value, int decimals);

// A number from a text, whatever the locale: blanks around it are ignored, a leading '-' gives the sign,
// of the rest only the digits and the first '.' count (so "1,5" is 15). An empty text gives 0.
double ParseDecimal(std::string_view text);

// Band types of the band helpers; any other type gives 0.
inline constexpr int BAND_TYPE_OCTAVE = 3;
inline constexpr int BAND_TYPE_THIRD_OCTAVE = 4;

// Nominal centre frequency in Hz of a band index (index 0 is 1 Hz; third octave 30 is 1000 Hz): octaves
// 0 (1 Hz) to 16 (63 kHz), third octaves -21 (0.008 Hz) to 49 (80 kHz); 0 outside.
double GetBandFrequency(int index, int bandType);
// A-weighting in dB of a band: octaves 5 (31.5 Hz) to 13 (8 kHz), third octaves 14 (25 Hz) to 40 (10 kHz);
// 0 elsewhere.
double GetBandAWeighting(int index, int bandType);
// floor(log2 f + 0.5) for octaves, floor(10 log10 f + 0.5) for third octaves, 0 for other types.
// A frequency that is not positive and finite has no band: it gives BAND_INDEX_NONE.
inline constexpr int BAND_INDEX_NONE = INT32_MIN;
int BandIndexFromFrequency(double frequency, int bandType);

// FFT lines: a span of 428 lines. Line n lies at start + span / 428 * n.
double FFTLineToFrequency(int line, double span, double start);
int FrequencyToFFTLine(double frequency, double span, double start);
// The span of 428 lines at a zoom exponent: 428 * 46.875 / 2^zoom Hz (20062.5 Hz at zoom 0).
double FFTSpanFromZoom(int zoom);

// The band level in dB on the equal-loudness contour of a loudness level in phon, for free-field or
// diffuse-field listening, rounded to 0.1 dB. Bands outside 20 Hz to 12.5 kHz (10 kHz diffuse) give -326,
// loudness levels above a band's contours give +327.
double EqualLoudnessSPL(double phon, int bandIndex, int bandType, bool diffuseField);
// The same for the listening condition the user chose: diffuse field when the setting
// "Settings"/"ISO_DIFFUSE" is not 0.
double EqualLoudnessSPL(double phon, int bandIndex, int bandType);

// The seven percentages of the percentile levels L1, L5, L10, L50, L90, L95, L99 as the settings
// "LnValues"/"Ln0" to "Ln6" hold them, divided by "LnValues"/"LnFactor" (default 1; 10 lets the
// settings hold tenths of a percent, 0 counts as 1). Fills values and returns it.
inline constexpr int LN_VALUE_COUNT = 7;
double* GetLnSettings(double values[LN_VALUE_COUNT]);

// The 15 standard colours as 0x00BBGGRR values: black, dark blue, dark green, dark cyan, dark red,
// dark magenta, olive, grey, silver, blue, green, cyan, red, magenta, yellow.
inline constexpr int STANDARD_COLOR_COUNT = 15;
constexpr std::uint32_t MakeColorValue(int red, int green, int blue)
{
    return static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue) << 16;
}
// The index of the colour in the table, 0 (black) when it is not there.
int FindStandardColor(std::uint32_t color);
// The colour at index modulo 15.
std::uint32_t GetStandardColor(int index);

// Texts.
// The text of a string resource of the program, empty when there is none.
std::string LoadResourceString(unsigned id);
// Takes the text before the first separator character off the front of source and returns it, together
// with the line break after it: a separator text that stands there whole (CR LF for "\r\n") is consumed
// whole, otherwise the one separator character (a lone CR or LF). Without a separator the whole source
// is returned and source is left empty.
std::string SplitAtFirstOf(std::string& source, std::string_view separators);

// The symbolic name of a COM status code (S_OK, E_FAIL, STG_E_FILENOTFOUND, ...), null when unknown.
const char* GetScodeString(std::int32_t code);
