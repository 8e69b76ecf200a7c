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

// ---- Texts that fit, settings by path, free space, folder and export choice, the shell ----

namespace platform {
class DrawingContext;
}

// The text when its extent on dc plus margin is at most width; otherwise its longest front (whole
// UTF-8 characters, at least the first) whose extent with "..." and the margin fits, followed by "...".
std::string EllipsizeText(const platform::DrawingContext& dc, const std::string& text, int width, int margin);

// A stored value by its full path: the text before the first backslash names the root
// ("HKEY_CURRENT_USER" the settings store's user scope, "HKEY_LOCAL_MACHINE" its machine scope, case
// ignored), the rest is the key. Other roots are the classes root, of which only the default value of
// ".xls" exists: the desktop's default application for worksheets (xdg-mime). Values longer than 200
// bytes count as missing.
// The text of the value (a stored text without its ending zero, other values up to their first zero
// byte); empty when the key or value is missing.
std::string ReadRegistryString(const std::string& keyPath, const std::string& valueName);
// Copies at most size of the value's bytes into buffer; the number copied, 0 when missing.
std::size_t ReadRegistryDword(const std::string& keyPath, const std::string& valueName, void* buffer,
                              std::size_t size);
// The same, for a value of any kind (its bytes).
inline std::size_t ReadRegistryBinary(const std::string& keyPath, const std::string& valueName, void* buffer,
                                      std::size_t size)
{
    return ReadRegistryDword(keyPath, valueName, buffer, size);
}

// The bytes the user may still use on the file system that holds path; 0 when it cannot be asked.
std::uint64_t GetDiskFreeBytes(const std::string& path);
// The free bytes of the drive (file system) whose root, or any folder of it, is given.
inline std::uint64_t GetFreeDiskSpace(const std::string& root)
{
    return GetDiskFreeBytes(root);
}
std::uint64_t GetDiskFreeBytesEx(const std::string& path);

// A folder the user chooses, starting at initialFolder, ending in "/"; initialFolder unchanged when
// the user cancels.
std::string BrowseForFolder(const std::string& initialFolder);

// The export file question: title string 1280 with dataName, the filters of string 1287, starting in
// the settings "EXPORT"/"Path" with the type "EXPORT"/"Filetype" (counted from 1; 0 the first); a
// name without extension gets the chosen type's. With a worksheet program registered the dialog
// offers check box 1396 to open the file after the export. On OK both settings are stored and the
// answer is "*" (open it afterwards) or a blank, followed by the path as chosen; empty on cancel.
std::string ExportFileDialog(const std::string& dataName);
// Whether the last export file question asked to open the file after the export.
bool GetLaunchAfterSave();

// True when the desktop has a default application for worksheets (".xls").
bool IsWorksheetProgramRegistered();

// Opens the file with the desktop's default application (xdg-open) without waiting for it where an
// opening watch is installed (desktop_opening.h). When that fails, its reason is shown in a message
// box with the exclamation icon, whenever the opener says so.
void OpenWithShell(const std::string& file);
