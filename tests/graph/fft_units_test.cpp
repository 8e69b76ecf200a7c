/*
 * Checks the arithmetic that turns FFT lines into levels and units, with expected values worked
 * out by hand or rebuilt from the formula in the test. The free functions come first: bandwidths
 * and record lengths, then factors that multiply a value passed by reference. CFFTScaleFactor and
 * CFFTLineCorrection combine such factors into codes in hundredths of a dB, and the band sum and
 * peak interpolation work on 16-bit codes of that kind. CFFTUnits holds an empty text and a ratio
 * of 1 until SetScaling is called.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "graph/fft_units.h"
#include "values/level_code.h"

TEST(FFTAnalysis, BandwidthAndRecordLength)
{
    // The second argument divides the bandwidth: 48000 / 1024 = 46.875 Hz, and an eighth of that
    // is 5.859375 Hz. Window 1 widens the band by its noise bandwidth, 46.875 * 1.5 = 70.3125.
    EXPECT_EQ(FFTEffectiveBandwidth(0, 1), 46.875);
    EXPECT_EQ(FFTEffectiveBandwidth(1, 1), 70.3125);
    EXPECT_EQ(FFTEffectiveBandwidth(0, 8), 5.859375);
    EXPECT_EQ(FFTEffectiveBandwidth(1, 8), 8.7890625);
    EXPECT_EQ(FFTEffectiveBandwidth(2, 1), 0.0);
    EXPECT_EQ(FFTNoiseBandwidth(1), 1.5);
    EXPECT_EQ(FFTNoiseBandwidth(0), 1.0);

    EXPECT_NEAR(FFTRecordLength(0, 1, 10), 1024.0 / 48000, 1e-15);
    // With window 1 each of the ten averages counts 342 samples, since 0.333984375 * 1024 = 342,
    // and 10 * 342 / 48000 = 0.07125 s. With window 0 the count of 10 changes nothing.
    EXPECT_NEAR(FFTRecordLength(1, 1, 10), 0.071250, 1e-15);
    EXPECT_NEAR(FFTRecordLength(0, 4, 1), 4 * 1024.0 / 48000, 1e-15);
    EXPECT_EQ(FFTRecordLength(2, 1, 10), 0.0);
    // The first record counts in full here and the nine others add 342 samples each: 1024 + 9 *
    // 342 = 4102 samples, against 3420 for the record length above.
    EXPECT_NEAR(FFTOverlappedLength(1, 1, 10), 1024.0 / 48000 * (9 * 0.333984375 + 1), 1e-15);
    EXPECT_NEAR(FFTOverlappedLength(0, 2, 10), 2048.0 / 48000, 1e-15);
    EXPECT_EQ(FFTOverlappedLength(5, 1, 10), 0.0);
}

TEST(FFTLineFactors, AWeightingConversionWindowAndScaling)
{
    double x = 1.0;
    ApplyAWeighting(x, 1000.0, 1, true);
    EXPECT_NEAR(x, 1.0, 1e-4); // 0 dB at 1 kHz
    x = 1.0;
    // The last argument picks the domain: false applies the gain to an amplitude, read back with
    // 20 * log10, and true applies the squared gain to a power, read back with 10 * log10. Both
    // must give the same dB value.
    ApplyAWeighting(x, 100.0, 1, false);
    EXPECT_NEAR(20 * std::log10(x), -19.1, 0.05);
    x = 1.0;
    ApplyAWeighting(x, 100.0, 1, true);
    EXPECT_NEAR(10 * std::log10(x), -19.1, 0.05);
    // The tonal methods' use: the A-weighting in hundredths of a dB through the level codes.
    x = 1.0;
    ApplyAWeighting(x, 63.0, 1, true);
    EXPECT_NEAR(RatioToLevelCode(x), -2620, 10);
    x = 2.0;
    ApplyAWeighting(x, 100.0, 0, true);
    EXPECT_EQ(x, 2.0);
    ApplyAWeighting(x, 100.0, 2, true); // only kind 1 weights
    EXPECT_EQ(x, 2.0);

    const double omega = 6.283185308 * 100.0;
    struct Case {
        int kind;
        double factor;
    };
    const Case cases[] = {{0, omega * omega * 1e-6},
                          {1, omega * 0.001},
                          {2, omega * 0.001},
                          {3, 1.0},
                          {4, 1000 / omega},
                          {5, 1000 / omega},
                          {6, 1e6 / (omega * omega)},
                          {7, omega},
                          {-1, omega}};
    // The functions multiply in place, so each check starts again from 3.0. A power takes the
    // factor squared: kind 4 gives 3 * (1000 / omega)^2. Kinds 7 and -1, outside 0 to 6, both end
    // up with the plain factor omega.
    for (const Case& c : cases) {
        double v = 3.0;
        ApplyConversion(v, omega, c.kind, false);
        EXPECT_DOUBLE_EQ(v, 3.0 * c.factor) << c.kind;
        v = 3.0;
        ApplyConversion(v, omega, c.kind, true);
        EXPECT_DOUBLE_EQ(v, 3.0 * c.factor * c.factor) << c.kind;
    }
    // These kinds divide by omega, so 0 Hz needs its own result. The value becomes the largest
    // double even when it was 0, where a plain 0 * infinity would give NaN.
    for (int kind : {4, 5, 6}) {
        double v = 0.0;
        ApplyConversion(v, 0.0, kind, true);
        EXPECT_EQ(v, DBL_MAX) << kind;
    }

    double w = 1.0;
    ApplyWindowCorrection(w, 1);
    EXPECT_DOUBLE_EQ(w, 1.0 / std::sqrt(1.5));
    w = 1.0;
    ApplyWindowCorrection(w, 0);
    EXPECT_EQ(w, 1.0);

    const double b = 46.875, t = 0.5;
    // Indexed by the scaling number. These factors apply to amplitudes, so the density scalings 4
    // and 5 take square roots: scaling 5 multiplies by 1 / sqrt(46.875), and scaling 4 by 1 /
    // sqrt(46.875 / 0.5).
    const double scalings[] = {
        1.0, 1.0, std::sqrt(2.0), 2 * std::sqrt(2.0), 1 / std::sqrt(b / t), 1 / std::sqrt(b), b};
    for (int s = 0; s <= 6; ++s) {
        double v = 1.0;
        ApplyAmplitudeScaling(v, s, b, t);
        EXPECT_DOUBLE_EQ(v, scalings[s]) << s;
    }
}

TEST(FFTScaleFactor, FactorAndCode)
{
    CFFTScaleFactor scale;
    EXPECT_EQ(scale.GetCode(), 0);
    EXPECT_EQ(scale.GetFactor(), 1.0);

    scale.Compute(1.0, FFT_SCALING_RMS, true, 1, 1, 0.1);
    EXPECT_EQ(scale.GetFactor(), 1.0);
    EXPECT_EQ(scale.GetCode(), 0);

    scale.Compute(1.0, FFT_SCALING_PEAK, true, 1, 1, 0.1);
    EXPECT_DOUBLE_EQ(scale.GetFactor(), std::sqrt(2.0));
    EXPECT_EQ(scale.GetCode(), 301);

    // Without the skip flag the Hanning window correction joins in; the ratio multiplies last.
    scale.Compute(0.5, FFT_SCALING_PSD, false, 2, 1, 0.1);
    // The bandwidth is 70.3125 / 2 = 35.15625 Hz, so the factor is 0.5 / 5.929 / 1.2247, about
    // 0.0689, and the code -2324. Adding 0.5 before the floor rounds negative codes to the nearest
    // integer too.
    const double expected = 0.5 / std::sqrt(70.3125 / 2) / std::sqrt(1.5);
    EXPECT_DOUBLE_EQ(scale.GetFactor(), expected);
    EXPECT_EQ(scale.GetCode(), static_cast<int>(std::floor(2000 * std::log10(expected) + 0.5)));
}

TEST(FFTLineCorrection, BuildsCorrectionsAndCachesThem)
{
    CFFTLineCorrection correction;
    correction.Build(0, 0.0, 1, FFT_CONVERSION_NONE, 1);
    // A reference to the table inside the object, so what later Build calls write shows through
    // it.
    const auto& table = correction.GetCorrections();
    EXPECT_EQ(table[0], FFT_CODE_UNDEFINED); // the A-weighting gain is 0 at 0 Hz
    // Line n at n * 46.875 Hz: the code of the squared A-weighting gain.
    for (int line : {1, 10, 21, 100, 428}) {
        double r = 1.0;
        ApplyAWeighting(r, line * 46.875, 1, true);
        EXPECT_EQ(table[line], RatioToLevelCode(r)) << line;
    }
    EXPECT_NEAR(table[21] * 0.01, 0.0, 0.1); // 984.375 Hz

    // Acceleration shown as velocity, with an offset: at 0 Hz the largest double saturates the code.
    correction.Build(100, 0.0, 2, FFT_CONVERSION_TO_VELOCITY, 0);
    // The largest double would need a code of about 308255, far beyond 16 bits. It stops at 32508,
    // and the offset is added after that; the sum, 32608, still fits.
    EXPECT_EQ(table[0], 100 + 32508);
    const double omega = 6.283185308 * 10 * 46.875 / 2;
    EXPECT_EQ(table[10], 100 + RatioToLevelCode(1e6 / (omega * omega)));

    // Conversion 3 without A-weighting fills the offset and leaves the cache alone: building again with
    // the cached parameters copies the cached table.
    const auto cached = table;
    // The copy taken above must be a value and not a reference, because this call overwrites the
    // table with 7 and the last check would otherwise compare the table with itself.
    correction.Build(7, 0.0, 2, FFT_CONVERSION_NONE, 0);
    for (std::int16_t code : table)
        EXPECT_EQ(code, 7);
    correction.Build(100, 0.0, 2, FFT_CONVERSION_TO_VELOCITY, 0);
    EXPECT_EQ(table, cached);
}

TEST(FFTBandLevel, SumsTheLinePowers)
{
    std::vector<std::int16_t> codes(FFT_LINE_COUNT, 0); // every line 0 dB, ratio 1
    EXPECT_DOUBLE_EQ(SumLinePower(codes, 0, 3), 4.0);
    EXPECT_DOUBLE_EQ(SumLinePower(codes, -5, 1), 2.0);
    EXPECT_DOUBLE_EQ(SumLinePower(codes, 427, 1000), 2.0);
    EXPECT_EQ(SumLinePower(codes, 5, 4), 0.0);
    codes[1] = FFT_CODE_UNDEFINED;
    codes[2] = FFT_CODE_OVER_RANGE;
    codes[3] = 301;
    EXPECT_DOUBLE_EQ(SumLinePower(codes, 0, 3), 3.0);
    EXPECT_EQ(GetBandLevel(codes, 0, 3), RatioToLevelCode(3.0));
    EXPECT_EQ(GetBandLevel(codes, 0, 0), 0);
    EXPECT_EQ(GetBandLevel(codes, 5, 4), FFT_CODE_UNDEFINED); // empty range
    codes[0] = 32508;
    EXPECT_EQ(GetBandLevel(codes, 0, 0), FFT_CODE_OVER_RANGE);
    // Fewer codes than lines: the range ends with the codes given.
    const std::int16_t few[3] = {0, 0, 0};
    EXPECT_DOUBLE_EQ(SumLinePower(few, 0, 428), 3.0);
}

TEST(FFTPeak, HanningWindow)
{
    double offset = 99;
    std::int16_t corr = 99;
    ASSERT_TRUE(InterpolateFFTPeak(1000, 1602, 1000, FFT_WINDOW_HANNING, offset, corr));
    // The centre is 602 codes above both neighbours, and e is that difference as an amplitude
    // ratio, 602 / 2000 = 0.301. With e close to 2 the peak lies almost on the line: delta is
    // about 0.00005.
    const double e = std::pow(10.0, 0.301);
    const double delta = (2 - e) / (e + 1);
    EXPECT_DOUBLE_EQ(offset, delta); // d1 == d2: toward the right
    double l = std::sin(3.141592654 * delta) * 0.31830988614222805 / delta / (1 - delta * delta);
    EXPECT_EQ(corr, static_cast<std::int16_t>(-2000 * std::log10(std::fabs(l))));

    // The higher neighbour on the left gives a negative offset.
    ASSERT_TRUE(InterpolateFFTPeak(1500, 1800, 1000, FFT_WINDOW_HANNING, offset, corr));
    EXPECT_LT(offset, 0);
    const double e2 = std::pow(10.0, 300 * 0.0005);
    EXPECT_DOUBLE_EQ(offset, -(2 - e2) / (e2 + 1));

    offset = 99;
    corr = 99;
    // A difference of 700 codes makes e about 2.24, and 2 - e would turn negative. A refused call
    // leaves both outputs untouched, so callers must look at the return value.
    EXPECT_FALSE(InterpolateFFTPeak(1000, 1700, 1000, FFT_WINDOW_HANNING, offset, corr));
    EXPECT_FALSE(InterpolateFFTPeak(1000, 1200, 950, FFT_WINDOW_HANNING, offset, corr));
    EXPECT_FALSE(InterpolateFFTPeak(1000, 1500, 1501, FFT_WINDOW_HANNING, offset, corr));
    EXPECT_EQ(offset, 99);
    EXPECT_EQ(corr, 99);
}

TEST(FFTPeak, RectangularWindow)
{
    double offset = 99;
    std::int16_t corr = 99;
    // The left neighbour lies exactly 900 codes below the peak, which is still accepted; the
    // refused case below has 800 and 700.
    ASSERT_TRUE(InterpolateFFTPeak(100, 1000, 1000, FFT_WINDOW_RECTANGULAR, offset, corr));
    // m = 0: e = 1, delta = 1/2, toward the right neighbour (the higher one, d2 = 0 < d1).
    EXPECT_DOUBLE_EQ(offset, 0.5);
    const double l = std::sin(3.141592654 * 0.5) * 0.31830988614222805 / 0.5;
    EXPECT_EQ(corr, static_cast<std::int16_t>(-2000 * std::log10(l)));
    EXPECT_EQ(corr, 392); // 3.92 dB scalloping loss of the rectangular window

    offset = 99;
    EXPECT_FALSE(InterpolateFFTPeak(-3001, 1000, 50, FFT_WINDOW_RECTANGULAR, offset, corr)); // d1 4001
    EXPECT_FALSE(InterpolateFFTPeak(200, 1000, 300, FFT_WINDOW_RECTANGULAR, offset, corr));  // both below 900
    EXPECT_FALSE(InterpolateFFTPeak(0, 1000, 1001, FFT_WINDOW_RECTANGULAR, offset, corr)); // right is higher
    EXPECT_EQ(offset, 99);
}

TEST(FitLine, LeastSquares)
{
    const std::int16_t x[] = {1, 2, 3, 4, 5};
    const std::int16_t exact[] = {7, 10, 13, 16, 19}; // 4 + 3x
    float intercept = 0, slope = 0;
    FitLine(x, exact, 5, intercept, slope);
    EXPECT_FLOAT_EQ(slope, 3.0f);
    EXPECT_FLOAT_EQ(intercept, 4.0f);

    const std::int16_t xs[] = {-300, -100, 200, 600};
    const std::int16_t ys[] = {10, 30, 20, 60};
    FitLine(xs, ys, 4, intercept, slope);
    // x mean 100, y mean 30: Sxy = -400*10 + -200*30 + 100*20 + 500*60 = 22000, Sxx = 460000.
    EXPECT_FLOAT_EQ(slope, 22000.0f / 460000.0f);
    EXPECT_NEAR(intercept, 30 - 100 * (22000.0 / 460000.0), 1e-4);
}

TEST(FFTUnits, TextsReferencesAndValues)
{
    CFFTUnits units;
    EXPECT_EQ(units.GetUnitText(), "");
    EXPECT_EQ(units.GetScaleRatio(), 1.0);

    // The arguments are scaling, system, kind of data, vibration quantity and display mode. Mode 0
    // shows the dB reference, mode 1 the plain unit.
    units.SetScaling(0, 0, 0, 0, 0);
    EXPECT_EQ(units.GetUnitText(), "re 20\u00B5Pa");
    EXPECT_EQ(units.GetUnitOnlyText(), "Pa");
    EXPECT_EQ(units.GetScaleRatio(), 1.0);
    EXPECT_EQ(units.GetdBFactor(), 20.0);
    EXPECT_DOUBLE_EQ(units.LevelToValue(9400), 2e-5 * std::pow(10.0, 94 / 20.0)); // 94 dB: about 1 Pa

    units.SetScaling(5, 0, 1, 2, 0);
    EXPECT_EQ(units.GetUnitText(), "re 1p(m/s\u00B2)\u00B2/Hz");
    EXPECT_EQ(units.GetUnitOnlyText(), "(m/s\u00B2)\u00B2/Hz");
    EXPECT_EQ(units.GetdBFactor(), 10.0);
    EXPECT_DOUBLE_EQ(units.LongLevelToValue(6000), 1e-12 * 1e6);

    // Imperial sound reads as SI.
    units.SetScaling(0, 1, 0, 1, 0);
    EXPECT_EQ(units.GetUnitText(), "re 20\u00B5Pa");
    EXPECT_EQ(units.GetScaleRatio(), 1.0);

    units.SetScaling(5, 1, 1, 2, 1);
    EXPECT_EQ(units.GetUnitText(), "g\u00B2/Hz");
    // The ratio compares amplitudes, while the references below are squared for a density: 9.81e-6
    // squared is 9.62361e-11, and dividing by 1e-12 gives 9.81 squared, 96.2361.
    EXPECT_DOUBLE_EQ(units.GetScaleRatio(), 1e-6 / 9.81e-6);
    EXPECT_DOUBLE_EQ(units.GetSIReference(), 9.62361e-11);
    EXPECT_DOUBLE_EQ(units.GetUnitReference(), 1e-12);
    EXPECT_DOUBLE_EQ(units.GetUnitFactor(), 96.2361);

    units.SetScaling(3, 1, 1, 1, 0); // peak-peak velocity, imperial
    EXPECT_EQ(units.GetUnitText(), "re 1\u00B5Inch/s");
    EXPECT_DOUBLE_EQ(units.GetScaleRatio(), 1e-9 / 2.54e-8);

    units.SetScaling(4, 0, 1, 0, 1); // ESD displacement, SI
    EXPECT_EQ(units.GetUnitText(), "m\u00B2s/Hz");
    EXPECT_EQ(units.GetReferenceText(), "re 1E-24m\u00B2s/Hz");

    units.SetScaling(1, 0, 2, 0, 1); // power, voltage
    EXPECT_EQ(units.GetUnitText(), "V\u00B2");
    units.SetScaling(1, 0, 2, 0, 7); // another display mode keeps the shown text
    EXPECT_EQ(units.GetUnitText(), "V\u00B2");
    EXPECT_EQ(units.GetDisplayMode(), 7);

    units.SetScaling(0, 0, 1, 9, 0); // an unknown vibration quantity reads as sound
    EXPECT_EQ(units.GetUnitText(), "re 20\u00B5Pa");
}

TEST(FormattingStrategy, TemplatesAndTheTwentyCharacterLimit)
{
    CFormattingStrategy plain;
    EXPECT_EQ(plain.ExpandReference("0x1y2", "P", "T"), "re PxTy\u00B2");
    EXPECT_EQ(plain.ExpandUnit("0x1y2", "T"), "xTy\u00B2");
    // Only 0, 1 and 2 are placeholders, for prefix, unit and superscript; digits from 3 up are
    // copied. The unit form drops the 0. The cut comes after the expansion and counts the
    // superscript as one character.
    EXPECT_EQ(plain.ExpandUnit("0123456789abcdefghijklmnop", ""),
              "\u00B23456789abcdefghijkl"); // 20 characters
    EXPECT_EQ(plain.ExpandReference("0abcdefghijklmnopqrstuvwxyz", "\u00B5\u00B5", ""),
              "re \u00B5\u00B5abcdefghijklmno");

    CInchOrMilsStrategy inch;
    EXPECT_EQ(inch.BuildReferenceText("01/s", "1\u00B5"), "re 1\u00B5Inch/s");
    CMilsOrInchStrategy mils;
    EXPECT_EQ(mils.BuildReferenceText("012", "1p"), "re 1pMils\u00B2");
    EXPECT_EQ(mils.BuildUnitText("012"), "\u00B2");
}
