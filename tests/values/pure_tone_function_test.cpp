// The pure-tone function on a measurement: spectra averaged over the ranges with weights, the analyser
// settings it reads (and those it misses), the result chosen by the source's id, and hostile spectra.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/values/function_test_helpers.h"
#include "tests/values/numpy_helper.h"
#include "values/db_value.h"
#include "values/level_code.h"
#include "derived/pseudo_spec_func.h"
#include "derived/pure_tone_din.h"
#include "derived/pure_tone_function.h"
#include "derived/pure_tone_jnm.h"

using namespace functiontest;

namespace {

constexpr double kDf = 5.859375;

// An FFT measurement: the analyser settings, the spectra as per-line histories behind a history of
// spectra, and the A-weighted level history that tells the spectra's weighting.
struct FFTMeasurement : Measurement {
    explicit FFTMeasurement(bool settings = true)
    {
        if (settings) {
            Total(85, 3.0);
            Total(86, 0.0);
            Total(87, 0.0);
            Total(88, 100.0);
            Total(93, 0.0);
            Total(94, 1.0);
        }
    }
    void Spectra(const std::vector<std::vector<double>>& spectra, std::int32_t freqWeighting = 2,
                 std::int32_t bandType = 8)
    {
        const std::size_t lines = spectra.front().size();
        for (std::size_t b = 0; b < lines; ++b) {
            std::vector<double> series;
            for (const auto& spectrum : spectra)
                series.push_back(spectrum[b]);
            History(CParamDef(15, freqWeighting, 1, bandType, static_cast<std::int32_t>(b)), series);
        }
        CPseudoSpecFunc prototype;
        data->AddFunctionParam(CParamDef(15, freqWeighting, 1, bandType, -327), CParamDesc::pkHistory,
                               CParamDesc::pskSpectrum, prototype);
        History(CParamDef(15, freqWeighting, 1, 2), std::vector<double>(spectra.size(), 50.0));
    }
    // The parameter whose id selects the result.
    CParamDesc* Id(std::int32_t id)
    {
        return data->AddParam(CParamDef(id), CParamDesc::pkTotal, CParamDesc::pskNumber);
    }
    double Evaluate(std::int32_t id, const CMarkerList* ranges, CParamDesc* weights = nullptr)
    {
        return Value(function.Evaluate(Id(id), weights, data.get(), ranges, nullptr));
    }

    CPureToneFunction function;
};

std::vector<double> FlatSpectrum(double level = 40.0, std::size_t lines = PURE_TONE_LINES)
{
    return std::vector<double>(lines, level);
}

std::vector<double> ToneSpectrum(int line = 171, double level = 70.0)
{
    auto s = FlatSpectrum();
    s[static_cast<std::size_t>(line)] = level;
    return s;
}

} // namespace

TEST(PureToneFunction, WithoutRangesOrSpectraTheResultsAreFixed)
{
    FFTMeasurement m;
    m.Spectra({ToneSpectrum()});
    EXPECT_EQ(m.Evaluate(96, nullptr), -326.0);
    EXPECT_EQ(m.Evaluate(101, nullptr), 0.0);
    EXPECT_EQ(m.function.Evaluate(m.Id(96), nullptr, nullptr, nullptr, nullptr), nullptr);
    // No spectra in the ranges: W = 0.
    auto outside = Ranges({{5, 9}});
    EXPECT_EQ(m.Evaluate(96, outside.get()), -326.0);
    EXPECT_EQ(m.Evaluate(102, outside.get()), 0.0);
    // Without the zoom (85) no spectra are found.
    FFTMeasurement bare(false);
    bare.Spectra({ToneSpectrum()});
    auto ranges = Ranges({{0, 0}});
    EXPECT_EQ(bare.Evaluate(96, ranges.get()), -326.0);
    EXPECT_EQ(bare.Evaluate(101, ranges.get()), 0.0);
}

TEST(PureToneFunction, ToneResultsThroughTheMeasurement)
{
    FFTMeasurement m;
    m.Spectra({ToneSpectrum(), ToneSpectrum()});
    auto ranges = Ranges({{0, 1}});
    // Created the way every function is: a prototype cloned into a new parameter.
    CPureToneFunction prototype;
    CParamDesc* adjustment = m.data->AddFunctionParam(CParamDef(96, 2, 1, 8), CParamDesc::pkTotal,
                                                      CParamDesc::pskNumber, prototype, m.Id(96));
    EXPECT_DOUBLE_EQ(Value(adjustment->GetData(ranges.get())), 6.0);

    EXPECT_DOUBLE_EQ(m.Evaluate(99, ranges.get()), 171 * kDf); // Δf from zoom 3, band type 8
    const double audibility = m.Evaluate(100, ranges.get());
    CPureToneJNM jnm;
    jnm.Analyse(m.function.GetAveragedSpectrum().data(), 0.0, kDf, m.function.GetSettings());
    CPureToneRecord record;
    ASSERT_EQ(jnm.GetToneRecord(171, record), 1);
    EXPECT_DOUBLE_EQ(audibility, record.audibility * 0.01);
    // Rectangular window, 30 dB above both neighbours: 1 / (10^1.5 + 1) lines up.
    EXPECT_DOUBLE_EQ(m.Evaluate(98, ranges.get()), 171 * kDf + kDf / (std::pow(10.0, 1.5) + 1.0));
    // Status bits: averaging 2 s (0x10), the lowest band (100 Hz at f0 = 0) too narrow for 5.86 Hz lines
    // (0x40), no window (0x100).
    const double bits = ptbShortAveraging | ptbCoarseResolution | ptbNoWindow;
    EXPECT_EQ(m.Evaluate(101, ranges.get()), bits);
    // Another id keeps the previous value.
    EXPECT_EQ(m.Evaluate(97, ranges.get()), bits);
    EXPECT_EQ(m.function.GetSettings().averagingTime, 2000);
    EXPECT_EQ(m.function.GetSettings().aWeighted, 1);
    EXPECT_EQ(m.function.GetSettings().averages, 100);
}

TEST(PureToneFunction, InterpolatedFrequencyOfAHanningTone)
{
    FFTMeasurement m;
    m.Total(93, 1.0);
    auto s = FlatSpectrum();
    s[170] = 60.0;
    s[171] = 70.0;
    s[172] = 66.0;
    m.Spectra({s});
    auto ranges = Ranges({{0, 0}});
    const double f = m.Evaluate(98, ranges.get());
    EXPECT_GT(f, 171 * kDf);
    EXPECT_LT(f, 171.5 * kDf);
}

TEST(PureToneFunction, InterpolationTakesTheStoredWindowWord)
{
    // 10 dB over the line below, 4 dB over the line above: a Hanning peak for a word of 1, a
    // rectangular one for any other word, 0.5 and a missing word included.
    const double e = std::pow(10.0, 0.2);
    const double hanning = 171 * kDf + kDf * (2.0 - e) / (e + 1.0);
    const double rectangular = 171 * kDf + kDf / (e + 1.0);
    const std::vector<std::pair<std::optional<double>, double>> cases = {{1.0, hanning},
                                                                         {2.0, rectangular},
                                                                         {0.5, rectangular},
                                                                         {-1.0, rectangular},
                                                                         {std::nullopt, rectangular}};
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word ? std::to_string(*word) : "missing");
        FFTMeasurement m(false);
        for (auto [id, value] : {std::pair{85, 3.0}, {86, 0.0}, {87, 0.0}, {88, 100.0}, {94, 1.0}})
            m.Total(id, value);
        if (word)
            m.Total(93, *word);
        auto s = FlatSpectrum();
        s[170] = 60.0;
        s[171] = 70.0;
        s[172] = 66.0;
        m.Spectra({s});
        auto ranges = Ranges({{0, 0}});
        EXPECT_DOUBLE_EQ(m.Evaluate(98, ranges.get()), expected);
    }
}

TEST(PureToneFunction, MethodCodeChoosesTheAnalysis)
{
    struct Case {
        std::int32_t code, method;
    };
    for (const Case c : {Case{0, 0}, {1, 1}, {2, 2}, {7, 0}, {-1, 0}})
        EXPECT_EQ(CPureToneFunction::CreateAnalysis(c.code)->GetMethod(), c.method) << c.code;
    // 7 analyses like JNM (0); DIN gives another audibility for the same spectrum.
    auto ranges = Ranges({{0, 0}});
    double audibility[3] = {};
    for (int i = 0; i < 3; ++i) {
        FFTMeasurement m;
        m.Total(108, i == 0 ? 0.0 : i == 1 ? 7.0 : 1.0);
        m.Spectra({ToneSpectrum()});
        audibility[i] = m.Evaluate(100, ranges.get());
        EXPECT_EQ(m.function.GetMethod(), i == 0 ? 0 : i == 1 ? 7 : 1);
    }
    EXPECT_EQ(audibility[0], audibility[1]);
    EXPECT_NE(audibility[0], audibility[2]);
    FFTMeasurement m;
    m.Total(108, 2.0);
    m.Total(109, 2.5);
    m.Spectra({ToneSpectrum()});
    m.Evaluate(96, ranges.get());
    EXPECT_EQ(m.function.GetSettings().levelCriterion, 250);
    std::unique_ptr<CFunction> copy = m.function.Clone(nullptr);
    auto* clone = dynamic_cast<CPureToneFunction*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetMethod(), 2);
    EXPECT_EQ(clone->GetLevelCriterion(), 2.5);
}

TEST(PureToneFunction, WeightedAverageAndAveragingTime)
{
    FFTMeasurement m;
    m.Spectra({FlatSpectrum(40.0), FlatSpectrum(50.0)});
    CParamDesc* weights = m.History(CParamDef(28), {1.0, 3.0});
    auto ranges = Ranges({{0, 1}});
    EXPECT_EQ(m.Evaluate(96, ranges.get(), weights), 0.0); // no tone
    EXPECT_EQ(m.function.GetAveragedSpectrum()[100], 4889);
    EXPECT_EQ(m.function.GetSettings().averagingTime, 4000);
    EXPECT_EQ(m.Evaluate(99, ranges.get(), weights), -326.0);
    EXPECT_EQ(m.Evaluate(101, ranges.get(), weights), 0.0);
}

TEST(PureToneFunction, OtherTransducersGiveNoToneResult)
{
    FFTMeasurement m;
    m.data->RemoveParam(m.data->FindExact(CParamDef(87), CParamDesc::pkTotal, CParamDesc::pskNumber));
    m.Total(87, 1.0);
    m.Spectra({ToneSpectrum()});
    auto ranges = Ranges({{0, 0}});
    EXPECT_EQ(m.Evaluate(96, ranges.get()), -326.0);
    EXPECT_EQ(m.Evaluate(101, ranges.get()), 0.0);
}

TEST(PureToneFunction, MissingSettingsTakeNeutralValues)
{
    FFTMeasurement m(false);
    m.Total(85, 3.0);
    m.Spectra({ToneSpectrum()});
    auto ranges = Ranges({{0, 0}});
    EXPECT_EQ(m.Evaluate(96, ranges.get()), 6.0); // sound, f0 = 0
    const CPureToneSettings& s = m.function.GetSettings();
    EXPECT_EQ(s.sound, 1);
    EXPECT_EQ(s.averages, 0);
    EXPECT_EQ(s.window, 0);
    EXPECT_EQ(s.flag, 0);
    EXPECT_EQ(m.Evaluate(99, ranges.get()), 171 * kDf);
    EXPECT_EQ(static_cast<int>(m.Evaluate(101, ranges.get())) & (ptbFlagOff | ptbNoWindow),
              ptbFlagOff | ptbNoWindow);
}

TEST(PureToneFunction, DinPrefersUnweightedSpectra)
{
    FFTMeasurement m;
    m.Total(108, 1.0);
    m.Spectra({ToneSpectrum()}, 6); // linear spectra and a linear level history
    auto ranges = Ranges({{0, 0}});
    EXPECT_EQ(m.Evaluate(96, ranges.get()), 6.0);
    EXPECT_EQ(m.function.GetSettings().aWeighted, 0);
}

TEST(PureToneFunction, LinesWithoutLevelsAreNoLevel)
{
    FFTMeasurement m;
    auto first = ToneSpectrum(), second = ToneSpectrum();
    first[10] = second[10] = -327.0;
    first[20] = second[20] = std::numeric_limits<double>::quiet_NaN();
    first[21] = second[21] = 400.0; // beyond the 16-bit codes
    first[22] = second[22] = -1e300;
    first[23] = 327.67; // the highest code
    second[23] = -327.0;
    m.Spectra({first, second});
    auto ranges = Ranges({{0, 1}});
    m.Evaluate(96, ranges.get());
    const auto& averaged = m.function.GetAveragedSpectrum();
    for (int line : {10, 20, 21, 22})
        EXPECT_EQ(averaged[static_cast<std::size_t>(line)], PURE_TONE_NO_LEVEL) << line;
    EXPECT_EQ(averaged[11], 4000);
    EXPECT_EQ(averaged[23], RatioToLevelCode(LevelCodeToRatio(32767) / 2));
    // Shorter spectra leave the missing lines without a level.
    FFTMeasurement shorter;
    shorter.Spectra({std::vector<double>(300, 40.0)});
    shorter.Evaluate(96, ranges.get());
    EXPECT_EQ(shorter.function.GetAveragedSpectrum()[299], 4000);
    EXPECT_EQ(shorter.function.GetAveragedSpectrum()[300], PURE_TONE_NO_LEVEL);
}

TEST(PureToneFunction, AnOverRangeLineIsNeitherToneNorNoise)
{
    // Flat 40 dB with one line over range in one spectrum of two: the averaged line is over range and
    // no method takes it for a tone.
    for (std::int32_t method : {0, 1, 2}) {
        FFTMeasurement m;
        m.Total(108, method);
        m.Spectra({ToneSpectrum(171, 327.0), FlatSpectrum()});
        auto ranges = Ranges({{0, 1}});
        EXPECT_EQ(m.Evaluate(96, ranges.get()), 0.0) << method;
        EXPECT_EQ(m.Evaluate(99, ranges.get()), -326.0) << method;
        EXPECT_EQ(m.function.GetAveragedSpectrum()[171], PURE_TONE_OVER_RANGE) << method;
        EXPECT_EQ(m.function.GetAveragedSpectrum()[170], 4000) << method;
    }
}

// Two spectra measured up to line 299 only: lines 300 to 428 hold no level in either. Such a line has
// no level in the average either, so no method takes it as tone or noise. Were it the lowest level code
// (-325.08 dB), it would count as measured silence: the masking line that JNM fits through the noise
// lines would bend through those lines and climb far above the measured noise, so a tone 30 dB above the
// noise would be judged inaudible; and DIN would find the five noise lines it needs above a tone among
// lines nobody measured, and adjust a tone it cannot judge.
TEST(PureToneFunction, LinesNoSpectrumFilledAreNeitherToneNorNoise)
{
    // Noise at 40.3 dB with a 0.1 dB ripple, a 70 dB tone.
    auto spectrum = [](int toneLine) {
        std::vector<double> s(PURE_TONE_LINES, -327.0);
        for (int i = 0; i < 300; ++i)
            s[static_cast<std::size_t>(i)] = 40.3 + 0.1 * std::sin(i);
        s[static_cast<std::size_t>(toneLine)] = 70.0;
        return s;
    };
    auto ranges = Ranges({{0, 1}});
    struct Case {
        std::int32_t method;
        int toneLine;
    };
    for (const Case& c : {Case{0, 280}, Case{1, 296}}) {
        // Zoom 3, line 0 at 0 Hz, sound, 100 averages, Hanning window, flag set.
        FFTMeasurement m(false);
        for (auto [id, value] : {std::pair{85, 3.0}, {86, 0.0}, {87, 0.0}, {88, 100.0}, {93, 1.0}, {94, 1.0}})
            m.Total(id, value);
        m.Total(108, c.method);
        m.Spectra({spectrum(c.toneLine), spectrum(c.toneLine)});
        const double adjustment = m.Evaluate(96, ranges.get());
        const double audibility = m.Evaluate(100, ranges.get());
        std::array<std::int16_t, PURE_TONE_LINES> averaged = m.function.GetAveragedSpectrum();
        EXPECT_GT(averaged[299], PURE_TONE_NO_LEVEL);
        EXPECT_EQ(std::count(averaged.begin() + 300, averaged.end(), PURE_TONE_NO_LEVEL), 129);
        // The same spectrum with the unmeasured lines at the lowest level code.
        for (std::size_t i = 300; i < PURE_TONE_LINES; ++i)
            averaged[i] = -32508;
        std::unique_ptr<CPureTone> analysis = CPureToneFunction::CreateAnalysis(c.method);
        analysis->Analyse(averaged.data(), 0.0, kDf, m.function.GetSettings());
        CPureToneRecord lowest;
        const bool lowestFound = analysis->GetToneRecord(analysis->FindDecidingTone(), lowest) != 0;
        if (c.method == 0) {
            EXPECT_DOUBLE_EQ(adjustment, 6.0);
            EXPECT_NEAR(audibility, 17.20, 1e-9);
            ASSERT_TRUE(lowestFound);
            EXPECT_EQ(lowest.adjustment, 0);
            EXPECT_EQ(lowest.audibility, -935);
        } else {
            // Three measured lines above the tone: too few noise lines to judge it.
            EXPECT_EQ(adjustment, 0.0);
            EXPECT_EQ(m.Evaluate(99, ranges.get()), -326.0);
            ASSERT_TRUE(lowestFound);
            EXPECT_EQ(lowest.adjustment, 600);
        }
    }
}

TEST(PureToneFunction, HostileSpectraGiveResultsWithoutACrash)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    auto bad = ToneSpectrum();
    const double values[] = {nan, inf, -inf, 327.0, -327.0, 1e300, -1e300, 327.67, -327.68, 326.0, -326.0};
    for (std::size_t i = 0; i < bad.size(); ++i)
        bad[i] = i == 171 ? 70.0 : values[i % std::size(values)];
    auto longer = FlatSpectrum(40.0, 500);
    longer[171] = 70.0;
    longer[450] = 120.0;
    for (std::int32_t method : {0, 1, 2, 77}) {
        for (const auto& spectrum :
             {bad, longer, FlatSpectrum(327.0), FlatSpectrum(-327.0), FlatSpectrum(nan)}) {
            FFTMeasurement m;
            m.Total(108, method);
            m.Total(93, 1.0);
            m.Spectra({spectrum, spectrum});
            auto ranges = Ranges({{-5, 3}, {1, 1}});
            for (std::int32_t id : {96, 98, 99, 100, 101})
                EXPECT_FALSE(std::isnan(m.Evaluate(id, ranges.get()))) << method << " " << id;
            for (std::int16_t line : m.function.GetAveragedSpectrum())
                EXPECT_TRUE(line == PURE_TONE_NO_LEVEL || line == PURE_TONE_OVER_RANGE ||
                            (line >= LEVEL_CODE_MIN && line <= LEVEL_CODE_MAX));
        }
    }
    // Hostile settings.
    for (double zoom : {nan, inf, -1e9, 1e9, 60.0, -3.0}) {
        FFTMeasurement m(false);
        m.Total(85, zoom);
        m.Total(86, nan);
        m.Total(88, 1e300);
        m.Total(108, nan);
        m.Total(109, -1e300);
        m.Spectra({ToneSpectrum()}, 2, 8);
        auto ranges = Ranges({{0, 0}});
        EXPECT_FALSE(std::isnan(m.Evaluate(96, ranges.get()))) << zoom;
    }
}

TEST(PureToneFunction, ArchiveKeepsTheSettingWord)
{
    CPureToneFunction function;
    function.SetSetting(9);
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        ar.WriteObject(&function);
        ar.Flush();
    }
    platform::MemoryStream in(stream.ToString());
    platform::Archive ar(in, platform::Archive::load);
    std::unique_ptr<CPureToneFunction> again = ar.ReadOwnedObject<CPureToneFunction>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetSetting(), 9);
}

TEST(PureToneFunction, BandsWithShorterSeriesHaveNoLevelBeyondThem)
{
    FFTMeasurement m;
    m.Spectra({ToneSpectrum(), ToneSpectrum()});
    m.History(CParamDef(15, 2, 1, 8, 10), {50.0}); // one sample where the others have two
    auto ranges = Ranges({{0, 1}});
    EXPECT_EQ(m.Evaluate(96, ranges.get()), 6.0);
    // A line without a level adds nothing, but its spectrum's weight counts.
    EXPECT_EQ(m.function.GetAveragedSpectrum()[10], RatioToLevelCode(LevelCodeToRatio(5000) / 2));
}

// The average read line by line from the stored levels equals the spectra read one by one through the
// history of spectra and averaged, whatever the levels, the weights, the series' lengths and the ranges.
TEST(PureToneFunction, AverageEqualsTheSpectraAveragedOneByOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const double odd[] = {nan, inf, -inf, DB_OVER_RANGE, DB_NO_VALUE, 1e300, 327.67, -327.68, -327.685, 0.0};
    std::vector<std::vector<double>> spectra;
    for (int m = 0; m < 40; ++m) {
        auto spectrum = FlatSpectrum();
        for (std::size_t i = 0; i < spectrum.size(); ++i)
            spectrum[i] = 20.0 + double((i * 37 + std::size_t(m) * 11) % 700) / 10.0;
        spectrum[171] = 75.0;
        spectrum[std::size_t(5 + m)] = odd[m % 10];
        spectra.push_back(spectrum);
    }
    std::vector<double> weights;
    for (int m = 0; m < 40; ++m)
        weights.push_back(0.25 + (m % 7) * 0.5);
    for (bool weighted : {false, true}) {
        FFTMeasurement m;
        m.Spectra(spectra);
        m.History(CParamDef(15, 2, 1, 8, 300), {55.0, 56.0, 57.0}); // shorter than the others
        CParamDesc* w = weighted ? m.History(CParamDef(28), weights) : nullptr;
        auto ranges = Ranges({{-3, 12}, {8, 20}, {30, 60}});
        m.Evaluate(96, ranges.get(), w);

        std::array<double, PURE_TONE_LINES> sums{};
        std::array<bool, PURE_TONE_LINES> filled{}, over{};
        double total = 0.0;
        platform::ArchiveObject* value = nullptr;
        ASSERT_TRUE(m.data->GetHistorySpectrum(CParamDef(15, 2, 1, 8, -327), value));
        CPseudoSpectrumHistory& history = static_cast<CPseudoSpectrumHistoryValue*>(value)->GetHistory();
        for (auto [from, to] : {std::pair{0, 12}, {8, 20}, {30, 39}}) {
            for (int index = from; index <= to; ++index) {
                const double weight = weighted ? weights[std::size_t(index)] : 1.0;
                const CSpectrum& spectrum = history.GetSpectrumAt(index);
                for (std::size_t i = 0; i < PURE_TONE_LINES; ++i) {
                    const double level = spectrum.GetAt(static_cast<std::int32_t>(i));
                    const double code = level * 100.0;
                    if (level == DB_OVER_RANGE)
                        over[i] = true;
                    else if (level != DB_NO_VALUE && code > -32769.0 && code < 32768.0) {
                        sums[i] += LevelCodeToRatio(static_cast<std::int16_t>(code)) * weight;
                        filled[i] = true;
                    }
                }
                total += weight;
            }
        }
        EXPECT_EQ(m.function.GetSettings().averagingTime, static_cast<std::int32_t>(total * 1000.0));
        for (std::size_t i = 0; i < PURE_TONE_LINES; ++i) {
            const std::int16_t expected = over[i]     ? PURE_TONE_OVER_RANGE
                                          : filled[i] ? RatioToLevelCode(sums[i] / total)
                                                      : PURE_TONE_NO_LEVEL;
            EXPECT_EQ(m.function.GetAveragedSpectrum()[i], expected) << weighted << " line " << i;
        }
    }
}

TEST(PureToneFunction, AverageAgreesWithNumpy)
{
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "numpy under /usr/bin/python3 is not available";
    // Five spectra of levels in tenths of a dB, weighted 0.5 to 2.5, over the ranges 0-1 and 3-4.
    std::vector<std::vector<double>> spectra(5, std::vector<double>(PURE_TONE_LINES));
    std::vector<double> input;
    for (std::size_t m = 0; m < spectra.size(); ++m)
        for (std::size_t i = 0; i < PURE_TONE_LINES; ++i) {
            spectra[m][i] = 30.0 + static_cast<double>((i * 37 + m * 101) % 400) / 10.0;
            input.push_back(spectra[m][i]);
        }
    const std::vector<double> weights = {0.5, 1.0, 1.5, 2.0, 2.5};
    FFTMeasurement m;
    m.Spectra(spectra);
    CParamDesc* w = m.History(CParamDef(28), weights);
    auto ranges = Ranges({{0, 1}, {3, 4}});
    m.Evaluate(96, ranges.get(), w);
    const std::vector<double> expected = values_test::Numpy(
        "x = np.fromfile(sys.argv[1]).reshape(5, 429)[[0, 1, 3, 4]]\n"
        "w = np.array([0.5, 1.0, 2.0, 2.5])\n"
        "(10 * np.log10((w[:, None] * 10 ** (x / 10)).sum(axis=0) / w.sum())).tofile(sys.argv[2])",
        input);
    ASSERT_EQ(expected.size(), std::size_t{PURE_TONE_LINES});
    for (std::size_t i = 0; i < PURE_TONE_LINES; ++i)
        EXPECT_NEAR(m.function.GetAveragedSpectrum()[i] * 0.01, expected[i], 0.015) << i;
    EXPECT_EQ(m.function.GetSettings().averagingTime, 6000);
}
