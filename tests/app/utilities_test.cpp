/*
 * Checks the numeric and text helpers against worked values, mostly at the places where a rule
 * changes: halves, range ends, special levels and unknown input. Several helpers report trouble
 * through an ordinary-looking answer, such as 0, -326, 327, an empty string or a null pointer, and
 * these tests fix which one a caller gets. Tests that read the locale or the stored settings
 * change them for the whole process, so they set them back when done.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/locale_settings.h"
#include "app/main_app.h"
#include "app/utilities.h"
#include "platform/locale_record.h"

TEST(Rounding, HalfAwayFromZero)
{
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.25, 1), 2.3);
    EXPECT_DOUBLE_EQ(RoundToDecimals(-2.25, 1), -2.3);
    EXPECT_DOUBLE_EQ(RoundToDecimals(65.25, 1), 65.3);
    EXPECT_DOUBLE_EQ(RoundToDecimals(54.96, 1), 55.0);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1234.5, 0), 1235.0);
    // Negative decimals round in front of the point: 1250 is 12.5 hundreds, which goes to 13
    // hundreds.
    EXPECT_DOUBLE_EQ(RoundToDecimals(1250, -2), 1300.0);
    // Zero, and what rounds to it, is +0: printed it has no sign.
    for (double zero : {0.0, -0.0, -0.001, -0.004999})
        EXPECT_FALSE(std::signbit(RoundToDecimals(zero, 2))) << zero;
    EXPECT_EQ(RoundToInteger(-0.5), -1);
    EXPECT_EQ(RoundToInteger(0.5), 1);
    EXPECT_EQ(RoundToInteger(0.49), 0);
    EXPECT_EQ(RoundToInteger(-2.5), -3);
    EXPECT_EQ(RoundToInteger(0.0), 0);
}

TEST(LevelEnergy, ExactPath)
{
    // The energy is the second argument times 10^(level / 10), here 2 * 10^6. The way back divides
    // by that argument first, so the same one must be given to both calls.
    EXPECT_DOUBLE_EQ(LevelToEnergy(60.0, 2.0, false), 2e6);
    EXPECT_DOUBLE_EQ(EnergyToLevel(2e6, 2.0, false), 60.0);
    EXPECT_DOUBLE_EQ(EnergyToLevel(2e6, 1.0, false), 10.0 * std::log10(2e6));
}

TEST(LevelEnergy, TablePath)
{
    // The table works in codes of 0.01 dB, where 301 codes double the energy. A level of 10.00 is
    // code 1000 = 3 * 301 + 97, so the result is 2^3 = 8 times the factor for 97, 20484 / 16384.
    // That is 10.0020 instead of the exact 10.
    EXPECT_DOUBLE_EQ(LevelToEnergy(10.0, 1.0, true), 8.0 * 20484 / 16384); // 10.0020
    EXPECT_DOUBLE_EQ(LevelToEnergy(10.0, 3.0, true), 3.0 * 8.0 * 20484 / 16384);
    EXPECT_DOUBLE_EQ(LevelToEnergy(3.01, 1.0, true), 2.0);
    // level * 100 + 0.5 is truncated toward zero: below 0 dB that is one code toward zero.
    EXPECT_DOUBLE_EQ(LevelToEnergy(-3.01, 1.0, true), 0.5 * 16422 / 16384);
    EXPECT_DOUBLE_EQ(LevelToEnergy(-3.02, 1.0, true), 0.5);
    EXPECT_DOUBLE_EQ(LevelToEnergy(-0.02, 1.0, true), 0.5 * 32690 / 16384);
    EXPECT_DOUBLE_EQ(LevelToEnergy(0.004, 1.0, true), 1.0); // 0.4 + 0.5 truncates to code 0

    EXPECT_NEAR(EnergyToLevel(10.0, 1.0, true), 10.00, 1e-9);
    EXPECT_NEAR(EnergyToLevel(2.0, 1.0, true), 3.01, 1e-9);
    EXPECT_NEAR(EnergyToLevel(20.0, 2.0, true), 10.00, 1e-9);
    // The table path has ends where the logarithm has none: zero energy gives a finite level, and
    // 1e40, which is 400 dB, stops at 325.08. That limit is 108 doublings of 3.01 dB.
    EXPECT_NEAR(EnergyToLevel(0.0, 1.0, true), -325.08, 1e-9);
    EXPECT_NEAR(EnergyToLevel(1e40, 1.0, true), 325.08, 1e-9);
}

TEST(LevelHelpers, SpecialLevelsAndOffsets)
{
    // These values are markers and not measurements. The match is exact, so -326.5, between two of
    // them, counts as an ordinary level.
    for (double level : {-327.0, -326.0, 327.0, std::nan("")})
        EXPECT_TRUE(IsSpecialLevel(level)) << level;
    for (double level : {-326.5, 0.0, 326.9, 2.2250738585072014E-308})
        EXPECT_FALSE(IsSpecialLevel(level)) << level;

    // The offset is in hundredths of a dB, so -250 takes 2.5 off. A marker comes back unchanged
    // whatever the offset, or a missing value would turn into a plausible level.
    EXPECT_EQ(ClampLevelOffset(-327.0, 500), -327.0);
    EXPECT_EQ(ClampLevelOffset(-326.0, 500), -326.0);
    EXPECT_EQ(ClampLevelOffset(327.0, -500), 327.0);
    EXPECT_EQ(ClampLevelOffset(326.5, 100), 327.0);
    EXPECT_EQ(ClampLevelOffset(-325.5, -100), -327.0);
    // -325.5 - 0.5 would land on the marker -326 and change its meaning, so the answer drops to
    // -327.
    EXPECT_EQ(ClampLevelOffset(-325.5, -50), -327.0); // exactly -326 is not a level
    EXPECT_DOUBLE_EQ(ClampLevelOffset(60.0, -250), 57.5);
}

// Pins the locale to one whose decimal separator is a comma, for the test's lifetime.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::LocaleRecord record;
        record.decimalSeparator = ",";
        platform::PinLocaleRecord(record);
        ReadLocaleSettings();
    }
    // GoogleTest also runs this after a failed assertion in the test, so the comma cannot leak
    // into later tests.
    void TearDown() override
    {
        platform::UnpinLocaleRecord();
        ReadLocaleSettings();
    }
};

TEST_F(CommaLocale, FormatDecimalWritesTheLocaleSeparatorAndPadsTheFraction)
{
    EXPECT_EQ(FormatDecimal(3.14159, 2), "3,14");
    EXPECT_EQ(FormatDecimal(0.05, 2), "0,05");
    EXPECT_EQ(FormatDecimal(7, 2), "7"); // a zero fraction is left out
    EXPECT_EQ(FormatDecimal(7.1, 2), "7,10");
    EXPECT_EQ(FormatDecimal(2.996, 2), "3"); // rounding carries into the whole part
    // With no decimals the half still rounds away from zero, and no separator is written.
    EXPECT_EQ(FormatDecimal(12.5, 0), "13");
    EXPECT_EQ(FormatDecimal(1234567.25, 1), "1234567,3");
    EXPECT_EQ(FormatDecimal(99.999, 3), "99,999");
    EXPECT_EQ(FormatDecimal(-1.25, 1), "-1,3");
    EXPECT_EQ(FormatDecimal(-0.001, 2), "0"); // no negative zero
}

// The comma is dropped like any other character, so "1,5" reads as 15. Only the first point
// counts: "1.2.3" becomes 1.23. Text without digits gives 0, which a caller cannot tell from a
// real zero.
TEST(ParseDecimal, KeepsOnlyDigitsAndThePoint)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1,5", 15.0}, {"  -12.50 ", -12.5}, {"", 0.0},  {"   ", 0.0},  {"+3", 3.0},
        {"12.", 12.0}, {".25", 0.25},        {"-", 0.0}, {"4 dB", 4.0}, {"1.2.3", 1.23},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(Bands, FrequenciesAndIndexes)
{
    // Octave indexes run from 0 to 16 and third-octave indexes from -21 to 49. Outside them, or
    // for an unknown band type, the frequency is 0. Both scales start at 1 Hz, so an octave index
    // times three is the third octave of the same centre: 10 and 30 are both 1000 Hz.
    EXPECT_EQ(GetBandFrequency(0, BAND_TYPE_OCTAVE), 1.0);
    EXPECT_EQ(GetBandFrequency(5, BAND_TYPE_OCTAVE), 31.5);
    EXPECT_EQ(GetBandFrequency(16, BAND_TYPE_OCTAVE), 63000.0);
    EXPECT_EQ(GetBandFrequency(17, BAND_TYPE_OCTAVE), 0.0);
    EXPECT_EQ(GetBandFrequency(-1, BAND_TYPE_OCTAVE), 0.0);
    EXPECT_EQ(GetBandFrequency(0, BAND_TYPE_THIRD_OCTAVE), 1.0);
    EXPECT_EQ(GetBandFrequency(30, BAND_TYPE_THIRD_OCTAVE), 1000.0);
    EXPECT_EQ(GetBandFrequency(-21, BAND_TYPE_THIRD_OCTAVE), 0.008);
    EXPECT_EQ(GetBandFrequency(49, BAND_TYPE_THIRD_OCTAVE), 80000.0);
    EXPECT_EQ(GetBandFrequency(50, BAND_TYPE_THIRD_OCTAVE), 0.0);
    EXPECT_EQ(GetBandFrequency(-22, BAND_TYPE_THIRD_OCTAVE), 0.0);
    EXPECT_EQ(GetBandFrequency(10, 5), 0.0);

    EXPECT_EQ(BandIndexFromFrequency(1000, BAND_TYPE_THIRD_OCTAVE), 30);
    EXPECT_EQ(BandIndexFromFrequency(1000, BAND_TYPE_OCTAVE), 10);
    // An unknown band type answers index 0, which is also a valid band, while a frequency of 0 has
    // its own answer, BAND_INDEX_NONE.
    EXPECT_EQ(BandIndexFromFrequency(1000, 2), 0);
    EXPECT_EQ(BandIndexFromFrequency(0, BAND_TYPE_OCTAVE), BAND_INDEX_NONE);
    // Every nominal frequency maps back to its own index.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(BandIndexFromFrequency(GetBandFrequency(i, BAND_TYPE_OCTAVE), BAND_TYPE_OCTAVE), i);
    for (int i = -21; i <= 49; ++i)
        EXPECT_EQ(BandIndexFromFrequency(GetBandFrequency(i, BAND_TYPE_THIRD_OCTAVE), BAND_TYPE_THIRD_OCTAVE),
                  i);

    // Third octaves 14 to 40 have a weighting, which covers octaves 5 to 13. Outside them the
    // answer is 0, the same as the true value at 1 kHz, so a band without a weighting passes
    // through unchanged.
    EXPECT_EQ(GetBandAWeighting(13, BAND_TYPE_THIRD_OCTAVE), 0.0); // 20 Hz
    EXPECT_EQ(GetBandAWeighting(14, BAND_TYPE_THIRD_OCTAVE), -44.7);
    EXPECT_EQ(GetBandAWeighting(30, BAND_TYPE_THIRD_OCTAVE), 0.0);
    EXPECT_EQ(GetBandAWeighting(40, BAND_TYPE_THIRD_OCTAVE), -2.5);
    EXPECT_EQ(GetBandAWeighting(41, BAND_TYPE_THIRD_OCTAVE), 0.0);
    EXPECT_EQ(GetBandAWeighting(5, BAND_TYPE_OCTAVE), -39.4);
    EXPECT_EQ(GetBandAWeighting(13, BAND_TYPE_OCTAVE), -1.1);
    EXPECT_EQ(GetBandAWeighting(14, BAND_TYPE_OCTAVE), 0.0);
}

TEST(FFTLines, LinesSpansAndFrequencies)
{
    EXPECT_DOUBLE_EQ(FFTSpanFromZoom(0), 20062.5);
    // Each zoom step halves the span, so zoom 3 divides it by 2^3 = 8.
    EXPECT_DOUBLE_EQ(FFTSpanFromZoom(3), 20062.5 / 8);
    EXPECT_DOUBLE_EQ(FFTLineToFrequency(0, 20062.5, 100.0), 100.0);
    EXPECT_DOUBLE_EQ(FFTLineToFrequency(428, 20062.5, 0.0), 20062.5);
    EXPECT_DOUBLE_EQ(FFTLineToFrequency(1, 20062.5, 0.0), 46.875);
    EXPECT_EQ(FrequencyToFFTLine(46.875 * 10, 20062.5, 0.0), 10);
    EXPECT_EQ(FrequencyToFFTLine(46.875 * 10.49, 20062.5, 0.0), 10);
    EXPECT_EQ(FrequencyToFFTLine(46.875 * 10.5, 20062.5, 0.0), 11);
    EXPECT_EQ(FrequencyToFFTLine(1000.0 + 46.875 * 3, 20062.5, 1000.0), 3);
    // Below the start the half-line offset truncates toward zero.
    EXPECT_EQ(FrequencyToFFTLine(-46.875 * 0.9, 20062.5, 0.0), 0);
}

TEST(EqualLoudness, ContourLevelsAndLimits)
{
    // At 1 kHz the loudness level and the sound pressure level are the same number, so 40 gives
    // 40. Elsewhere 327 means the loudness is above the band's limit and -326 that the band has no
    // value.
    EXPECT_EQ(EqualLoudnessSPL(40, 30, BAND_TYPE_THIRD_OCTAVE, false), 40.0);
    EXPECT_EQ(EqualLoudnessSPL(130, 30, BAND_TYPE_THIRD_OCTAVE, false), 130.0); // no limit at 1 kHz
    EXPECT_EQ(EqualLoudnessSPL(81, 13, BAND_TYPE_THIRD_OCTAVE, false), 327.0);
    EXPECT_EQ(EqualLoudnessSPL(50, 42, BAND_TYPE_THIRD_OCTAVE, false), -326.0); // 16 kHz
    EXPECT_EQ(EqualLoudnessSPL(95, 42, BAND_TYPE_THIRD_OCTAVE, false), 327.0);  // range checks first
    EXPECT_EQ(EqualLoudnessSPL(50, 12, BAND_TYPE_THIRD_OCTAVE, false), -326.0);
    // Band 41 has a value in the free field but none in the diffuse field, so the last argument
    // can decide whether there is an answer at all.
    EXPECT_EQ(EqualLoudnessSPL(40, 41, BAND_TYPE_THIRD_OCTAVE, true), -326.0);
    EXPECT_NE(EqualLoudnessSPL(40, 41, BAND_TYPE_THIRD_OCTAVE, false), -326.0);

    // T + (L - 4.2) / (a - b (L - 4.2)), rounded to 0.1 dB: 100 Hz, 60 phon.
    const double m = 60 - 4.2;
    EXPECT_DOUBLE_EQ(EqualLoudnessSPL(60, 20, BAND_TYPE_THIRD_OCTAVE, false),
                     RoundToDecimals(25.1 + m / (1.466 - 0.00257 * m), 1));
    // Diffuse field takes the other threshold: 500 Hz, 20 phon.
    const double d = 20 - 4.2;
    EXPECT_DOUBLE_EQ(EqualLoudnessSPL(20, 27, BAND_TYPE_THIRD_OCTAVE, true),
                     RoundToDecimals(4.4 + d / (1.203 - 0.00162 * d), 1));
    // An octave index becomes the third octave of its centre: octave 10 is 1 kHz, octave 5 is 31.5 Hz.
    EXPECT_EQ(EqualLoudnessSPL(40, 10, BAND_TYPE_OCTAVE, false), 40.0);
    EXPECT_EQ(EqualLoudnessSPL(101, 5, BAND_TYPE_OCTAVE, false), 327.0);
    EXPECT_EQ(EqualLoudnessSPL(40, 2, BAND_TYPE_OCTAVE, false), -326.0);
}

TEST(EqualLoudness, ListeningConditionFromTheSettings)
{
    CMainApp& app = GetMainApp();
    // The overload without a listening condition takes it from the stored setting when called, so
    // a change shows in the very next call.
    ASSERT_TRUE(app.WriteProfileInt("Settings", "ISO_DIFFUSE", 1, false, true));
    EXPECT_EQ(EqualLoudnessSPL(40, 41, BAND_TYPE_THIRD_OCTAVE), -326.0);
    EXPECT_EQ(EqualLoudnessSPL(20, 27, BAND_TYPE_THIRD_OCTAVE),
              EqualLoudnessSPL(20, 27, BAND_TYPE_THIRD_OCTAVE, true));
    ASSERT_TRUE(app.WriteProfileInt("Settings", "ISO_DIFFUSE", 0, false, true));
    EXPECT_EQ(EqualLoudnessSPL(20, 27, BAND_TYPE_THIRD_OCTAVE),
              EqualLoudnessSPL(20, 27, BAND_TYPE_THIRD_OCTAVE, false));
}

TEST(LnSettings, PercentagesFromTheSettings)
{
    CMainApp& app = GetMainApp();
    double values[LN_VALUE_COUNT] = {};
    // The caller supplies the array, which must hold LN_VALUE_COUNT numbers. The answer is that
    // same array, so the call can stand inside an expression.
    EXPECT_EQ(GetLnSettings(values), values);
    EXPECT_EQ(std::vector<double>(values, values + LN_VALUE_COUNT),
              (std::vector<double>{1, 5, 10, 50, 90, 95, 99}));

    // A factor of 10 lets the settings hold tenths of a percent; missing entries scale with it.
    ASSERT_TRUE(app.WriteProfileInt("LnValues", "LnFactor", 10, false, true));
    ASSERT_TRUE(app.WriteProfileInt("LnValues", "Ln3", 505, false, true));
    GetLnSettings(values);
    EXPECT_EQ(std::vector<double>(values, values + LN_VALUE_COUNT),
              (std::vector<double>{1, 5, 10, 50.5, 90, 95, 99}));

    ASSERT_TRUE(app.WriteProfileInt("LnValues", "LnFactor", 0, false, true));
    ASSERT_TRUE(app.WriteProfileInt("LnValues", "Ln3", 50, false, true));
    GetLnSettings(values);
    EXPECT_EQ(values[3], 50.0);
    EXPECT_EQ(values[0], 1.0); // a stored factor of 0 counts as 1
    // A null entry name removes the whole section, so later readers find the defaults again.
    ASSERT_TRUE(app.WriteProfileString("LnValues", nullptr, nullptr, false, true));
}

TEST(StandardColors, Table)
{
    EXPECT_EQ(GetStandardColor(0), MakeColorValue(0, 0, 0));
    EXPECT_EQ(GetStandardColor(1), MakeColorValue(0, 0, 128));
    EXPECT_EQ(GetStandardColor(8), MakeColorValue(192, 192, 192));
    EXPECT_EQ(GetStandardColor(14), MakeColorValue(255, 255, 0));
    // Indexes beyond the table start over after 15 colours: 15 is black again and 27 - 15 = 12 is
    // red.
    EXPECT_EQ(GetStandardColor(15), MakeColorValue(0, 0, 0));
    EXPECT_EQ(GetStandardColor(27), MakeColorValue(255, 0, 0));
    EXPECT_EQ(FindStandardColor(MakeColorValue(255, 0, 0)), 12);
    // A colour that is not in the table answers 0, the same as black, so the answer alone does not
    // prove a match.
    EXPECT_EQ(FindStandardColor(MakeColorValue(1, 2, 3)), 0);
    // This also shows that no colour stands in the table twice, since the search would then answer
    // the same index for both.
    for (int i = 0; i < STANDARD_COLOR_COUNT; ++i)
        EXPECT_EQ(FindStandardColor(GetStandardColor(i)), i);
}

TEST(SplitAtFirstOf, TakesOneLineWhateverItsLineBreak)
{
    std::string source = "first\r\nsecond\nthird\rfourth\r\n\r\nlast";
    std::vector<std::string> lines;
    // Each call takes the first piece out of the source and removes it with its break, so the loop
    // ends. A carriage return with a line feed counts as one break, yet two such pairs still leave
    // an empty line between them.
    while (!source.empty())
        lines.push_back(SplitAtFirstOf(source, "\r\n"));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third", "fourth", "", "last"}));

    std::string single = "no break here";
    // Without a separator the whole text is the piece and the source is left empty, so a last line
    // without a break is not lost.
    EXPECT_EQ(SplitAtFirstOf(single, "\r\n"), "no break here");
    EXPECT_EQ(single, "");

    std::string tabbed = "a\tb";
    EXPECT_EQ(SplitAtFirstOf(tabbed, "\t"), "a");
    EXPECT_EQ(tabbed, "b");
}

TEST(LoadResourceString, TextOrEmpty)
{
    EXPECT_EQ(LoadResourceString(348), "ms");
    // An unknown number gives an empty text and no error.
    EXPECT_EQ(LoadResourceString(4000000000u), "");
}

TEST(ScodeNames, KnownAndUnknownCodes)
{
    EXPECT_STREQ(GetScodeString(0), "S_OK");
    EXPECT_STREQ(GetScodeString(1), "S_FALSE");
    EXPECT_STREQ(GetScodeString(static_cast<std::int32_t>(0x80004005)), "E_FAIL");
    EXPECT_STREQ(GetScodeString(static_cast<std::int32_t>(0x80030002)), "STG_E_FILENOTFOUND");
    EXPECT_STREQ(GetScodeString(static_cast<std::int32_t>(0x80040140)), "VIEW_E_DRAW");
    // An unknown code gives a null pointer and not an empty string, so callers have to check
    // before printing it.
    EXPECT_EQ(GetScodeString(2), nullptr);
}
