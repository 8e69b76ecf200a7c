// Level averages and exposure levels over marked ranges: exchange rates, special levels, block maxima,
// exposure thresholds, result reuse and archive bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "platform/byte_stream.h"
#include "tests/values/numpy_helper.h"
#include "tests/values/function_test_helpers.h"
#include "app/utilities.h"
#include "derived/level_functions.h"

using namespace functiontest;

namespace {

// Flush comes before ToString so that bytes the archive still buffers are in the stream when its
// content is taken.
std::string StoreObject(const platform::ArchiveObject& object)
{
    platform::MemoryStream stream;
    platform::Archive ar(stream, platform::Archive::store);
    ar.WriteObject(&object);
    ar.Flush();
    return stream.ToString();
}

// The archive is told to expect a CFunction, so the tests find the concrete class afterwards with
// dynamic_cast. The unique_ptr makes the caller the owner of what was read.
std::unique_ptr<platform::ArchiveObject> ReadOwned(const std::string& bytes)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    return ar.ReadOwnedObject(ARCHIVE_CLASS(CFunction));
}

// Averages a whole history at one exchange rate, with a logging interval of 1 s and, if given, a
// duration for each sample. The null range list means all samples. Value copies the number out
// while f, which keeps its result object between calls, is still alive.
double Dose(std::int32_t rate, const std::vector<double>& levels,
            const std::vector<double>* durations = nullptr)
{
    Measurement m;
    m.TimeAxis(1.0, static_cast<std::int32_t>(levels.size()));
    CParamDesc* source = m.History(CParamDef(15), levels);
    CParamDesc* second = durations ? m.History(CParamDef(28), *durations) : nullptr;
    CDoseAddFunction f(rate);
    return Value(f.Evaluate(source, second, m.data.get(), nullptr, nullptr));
}

} // namespace

TEST(LevelFunctions, EnergyAverageByExchangeRateAndSpecialLevels)
{
    // -327 means silence: it adds time but no energy, so {60, -327} is 60 - 3.01 = 56.99. -326
    // means undefined and is left out of both, so {60, -326} stays 60. If no energy remains, or
    // the exchange rate is not 3, 4 or 5, the result is -327.
    struct Case {
        std::int32_t rate;
        std::vector<double> levels;
        double expected;
    };
    const Case cases[] = {
        {3, {60, 70}, 67.40},   {4, {60, 70}, 66.94},      {5, {60, 70}, 66.61}, {3, {60, -327}, 56.99},
        {3, {60, -326}, 60.00}, {3, {-326, -327}, -327.0}, {4, {-326}, -327.0},  {7, {60, 70}, -327.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Dose(c.rate, c.levels), c.expected, 0.005) << "q " << c.rate;
    // The formulas themselves, to the last bit.
    EXPECT_EQ(Dose(3, {60, 70}), 10.0 * std::log10((1e6 + 1e7) / 2));
    // Exact equality holds only while the function uses this rounded factor and the same order of
    // operations. Writing 5 / log10(2) instead would change the result.
    EXPECT_EQ(Dose(5, {60, 70}),
              16.60964047 *
                  std::log10((std::pow(10.0, 60 / 16.60964047) + std::pow(10.0, 70 / 16.60964047)) / 2));
    // Durations weigh the samples; a -327 sample adds its duration without energy.
    const std::vector<double> durations{1.0, 3.0};
    // 60 dB for 1 s out of 4 s: 1e6 / 4 gives about 53.98 dB.
    EXPECT_DOUBLE_EQ(Dose(3, {60, -327}, &durations), 10.0 * std::log10(1e6 / 4));
}

TEST(LevelFunctions, TablePathGivesTheLevelCodeOfTheAverage)
{
    // Data kind 1 switches the average to the level code table, where the other tests use kind 0
    // and exact logarithms. The expected value repeats the same steps: three table energies, their
    // sum, and the level of that sum over a duration of 3.
    Measurement m(1);
    m.TimeAxis(1.0, 3);
    CParamDesc* source = m.History(CParamDef(15), {60.0, 70.04, 55.55});
    CDoseAddFunction f(3);
    const double level = Value(f.Evaluate(source, nullptr, m.data.get(), nullptr, nullptr));
    const double energy =
        LevelToEnergy(60.0, 1, true) + LevelToEnergy(70.04, 1, true) + LevelToEnergy(55.55, 1, true);
    EXPECT_EQ(level, EnergyToLevel(energy, 3, true));
    // Codes are hundredths of a decibel, so the result must equal itself rounded to two decimals.
    EXPECT_NEAR(level, std::round(level * 100) / 100, 1e-12);
}

TEST(LevelFunctions, RangesAreResolvedAndTheResultObjectIsReused)
{
    Measurement m;
    m.TimeAxis(1.0, 6);
    CParamDesc* source = m.History(CParamDef(15), {60, 60, 70, 70, 80, 80});
    CDoseAddFunction f(3);
    // Without ranges and without data there is nothing to evaluate.
    EXPECT_EQ(f.Evaluate(source, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Both ends of a range belong to it: {0, 1} covers the two samples of 60, and the second list
    // covers 70, 70, 80, 80.
    auto first = Ranges({{0, 1}});
    auto second = Ranges({{2, 3}, {4, 5}});
    platform::ArchiveObject* a = f.Evaluate(source, nullptr, m.data.get(), first.get(), nullptr);
    EXPECT_EQ(Value(a), 60.0);
    // The function writes into the object it returned before, so a now shows the new value as
    // well. A caller that needs the first number must read it before evaluating again.
    platform::ArchiveObject* b = f.Evaluate(source, nullptr, m.data.get(), second.get(), nullptr);
    EXPECT_EQ(a, b);
    EXPECT_DOUBLE_EQ(Value(a), 10.0 * std::log10((1e7 + 1e8) / 2));
    // An empty list gives the empty result; ranges beyond the history (a damaged project) are cut.
    CMarkerList none;
    // An empty list is not the same as a null one: null selects the whole history, an empty list
    // selects nothing.
    EXPECT_EQ(Value(f.Evaluate(source, nullptr, m.data.get(), &none, nullptr)), -327.0);
    // After cutting, only samples 0 and 5 are left, with 60 and 80 dB.
    auto outside = Ranges({{-5, 0}, {5, 1000}});
    EXPECT_DOUBLE_EQ(Value(f.Evaluate(source, nullptr, m.data.get(), outside.get(), nullptr)),
                     10.0 * std::log10((1e6 + 1e8) / 2));
    // A source that is no history of numbers gives null.
    CParamDesc* total = m.data->AddTotalNumber(CParamDef(16), std::make_unique<CNumber>(1.0));
    // The same function has just returned numbers, so the null shows that an old result is not
    // handed out for an unusable source.
    EXPECT_EQ(f.Evaluate(total, nullptr, m.data.get(), first.get(), nullptr), nullptr);
}

TEST(LevelFunctions, BlockMaximaHistoryAndTheirAverage)
{
    Measurement m;
    m.TimeAxis(1.0, 7);
    CParamDesc* source = m.History(CParamDef(15), {50, 52, 51, 53, 49, 60, 58});
    CTm5History history;
    auto* result =
        static_cast<CHistory<CNumber>*>(history.Evaluate(source, nullptr, m.data.get(), nullptr, nullptr));
    ASSERT_NE(result, nullptr);
    // With 1 s per sample a block is five samples, and each sample is replaced by the maximum of
    // its block. The last two samples form an incomplete block and still get their maximum, 60.
    const std::vector<double> expected{53, 53, 53, 53, 53, 60, 60};
    ASSERT_EQ(result->GetSize(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ((*result)[i], expected[i]);
    EXPECT_EQ(history.Evaluate(source, nullptr, m.data.get(), nullptr, nullptr), result);
    // From here on result points to a freed object. The next check therefore asks only for a
    // non-null pointer, since a new object might even get the same address.
    history.FreeResult();
    EXPECT_NE(history.Evaluate(source, nullptr, m.data.get(), nullptr, nullptr), nullptr);
}

TEST(LevelFunctions, BlockMaximaAverageByLoggingInterval)
{
    struct Case {
        double rate;
        bool formed;
    };
    // 0.1 s and 0.2 s divide 5 s although their remainders in floating point are not 0.
    for (const Case c :
         {Case{2.0, false}, Case{0.0, false}, Case{-1.0, false}, Case{NAN, false}, Case{0.5, true},
          Case{0.1, true}, Case{0.2, true}, Case{1.0, true}, Case{2.5, true}}) {
        // For intervals that cannot form a block the 5 only gives the history some length. It also
        // avoids dividing by 0 or rounding a NaN.
        const int perBlock = c.formed ? static_cast<int>(std::lround(5.0 / c.rate)) : 5;
        std::vector<double> levels(static_cast<std::size_t>(perBlock * 2 + 1), 40.0);
        // The peaks sit on the first and the last sample that count. A block one sample too short
        // would leave the 80 out of the first two blocks, and using the incomplete block would let
        // the 100 dominate.
        levels[0] = 70.0;                // first block
        levels[perBlock * 2 - 1] = 80.0; // last sample of the second block
        levels.back() = 100.0;           // incomplete block: not used
        Measurement m;
        m.TimeAxis(c.rate, static_cast<std::int32_t>(levels.size()));
        CParamDesc* source = m.History(CParamDef(15), levels);
        CTm5DoseAddition f;
        platform::ArchiveObject* result = f.Evaluate(source, nullptr, m.data.get(), nullptr, nullptr);
        if (!c.formed) {
            EXPECT_EQ(result, nullptr) << c.rate;
            continue;
        }
        EXPECT_DOUBLE_EQ(Value(result), 10.0 * std::log10((1e7 + 1e8) / 2)) << c.rate;
        CMarkerList none;
        // Nothing selected gives null here, whereas CDoseAddFunction returns -327 for an empty
        // list.
        EXPECT_EQ(f.Evaluate(source, nullptr, m.data.get(), &none, nullptr), nullptr);
    }
}

TEST(LevelFunctions, ExposureLevels)
{
    Measurement m;
    m.TimeAxis(0.5, 4);
    m.Total(10, 120.0);
    // 15.0 lies exactly on the floor and 15.5 just above it, so the pair shows that a level must
    // exceed the floor to count.
    CParamDesc* leq = m.History(CParamDef(15), {15.0, 15.5, -326, 80});
    CParamDesc* other = m.History(CParamDef(17), {15.0, 15.5, -326, 80});
    CGetLE le;
    // Id 15: the floor is 120 - 105 dB and each sample weighs the logging interval.
    EXPECT_DOUBLE_EQ(Value(le.Evaluate(leq, nullptr, m.data.get(), nullptr, nullptr)),
                     10.0 * std::log10(0.5 * std::pow(10.0, 1.55) + 0.5 * 1e8));
    // Under another id neither rule applies: 15.0 counts too, and each sample weighs 1 instead of
    // 0.5.
    EXPECT_DOUBLE_EQ(Value(le.Evaluate(other, nullptr, m.data.get(), nullptr, nullptr)),
                     10.0 * std::log10(std::pow(10.0, 1.5) + std::pow(10.0, 1.55) + 1e8));
    CMarkerList none;
    EXPECT_EQ(le.Evaluate(leq, nullptr, m.data.get(), &none, nullptr), nullptr);

    CLeHistory history;
    auto* samples =
        static_cast<CHistory<CNumber>*>(history.Evaluate(leq, nullptr, m.data.get(), nullptr, nullptr));
    ASSERT_NE(samples, nullptr);
    // A sample on the floor becomes silence, while an undefined one stays undefined. For the last
    // one half a second at 80 dB gives 80 - 3.01 dB.
    EXPECT_EQ((*samples)[0], -327.0);
    EXPECT_EQ((*samples)[2], -326.0);
    EXPECT_DOUBLE_EQ((*samples)[3], 10.0 * std::log10(0.5 * 1e8));

    CParamDesc* level = m.data->AddTotalNumber(CParamDef(15, 1), std::make_unique<CNumber>(80.0));
    CParamDesc* duration = m.data->AddTotalNumber(CParamDef(28), std::make_unique<CNumber>(3600.0));
    CParamDesc* undefined = m.data->AddTotalNumber(CParamDef(15, 2), std::make_unique<CNumber>(-326.0));
    CLeTotal total, totalUndefined;
    // 80 + 10·log10(3600) = 80 + 35.56. An undefined level is passed through as -326 and does not
    // have the duration added to it.
    EXPECT_NEAR(Value(total.Evaluate(level, duration, m.data.get(), nullptr, nullptr)), 115.56, 0.005);
    EXPECT_EQ(Value(totalUndefined.Evaluate(undefined, duration, m.data.get(), nullptr, nullptr)), -326.0);

    // Without the top of the measuring range nothing is formed and nothing kept.
    Measurement bare;
    // Only the time axis is set. The floor is derived from total 10, which is absent here.
    bare.TimeAxis(1.0, 1);
    CParamDesc* bareLevels = bare.History(CParamDef(15), {80});
    CLeHistory bareHistory;
    EXPECT_EQ(bareHistory.Evaluate(bareLevels, nullptr, bare.data.get(), nullptr, nullptr), nullptr);
    EXPECT_EQ(le.Evaluate(bareLevels, nullptr, bare.data.get(), nullptr, nullptr), nullptr);
}

TEST(LevelFunctions, WeightedMeanAndSum)
{
    Measurement m;
    m.TimeAxis(1.0, 2);
    CParamDesc* overload = m.History(CParamDef(40), {10.0, -327.0});
    CParamDesc* durations = m.History(CParamDef(28), {1.0, 3.0});
    COverloadAdd mean;
    // (10·1 + 0·3) / 4 = 2.5: the -327 counts as 0 but keeps its weight of 3.
    EXPECT_EQ(Value(mean.Evaluate(overload, durations, m.data.get(), nullptr, nullptr)), 2.5);
    CAddNumbers sum;
    EXPECT_EQ(Value(sum.Evaluate(durations, nullptr, m.data.get(), nullptr, nullptr)), 4.0);
    CParamDesc* total = m.data->AddTotalNumber(CParamDef(41), std::make_unique<CNumber>(7.0));
    // A single total is not a history, so there is nothing to add up. The sum is then 0 and not
    // null.
    EXPECT_EQ(Value(sum.Evaluate(total, nullptr, m.data.get(), nullptr, nullptr)), 0.0);
}

TEST(LevelFunctions, ArchiveBodiesAndStoredSchema)
{
    const std::string stored = StoreObject(CDoseAddFunction(5));
    auto read = ReadOwned(stored);
    ASSERT_NE(dynamic_cast<CDoseAddFunction*>(read.get()), nullptr);
    EXPECT_EQ(static_cast<CDoseAddFunction*>(read.get())->GetExchangeRate(), 5);
    // The same bytes under schema 1: the stored rate is not read and the default 3 stays.
    std::string old = stored;
    // Byte 2 of the stored object holds the schema number. The check guards the edit below, which
    // would otherwise alter some other byte if the layout changed.
    ASSERT_EQ(static_cast<unsigned char>(old[2]), 2);
    old[2] = 1;
    auto oldRead = ReadOwned(old);
    ASSERT_NE(dynamic_cast<CDoseAddFunction*>(oldRead.get()), nullptr);
    EXPECT_EQ(static_cast<CDoseAddFunction*>(oldRead.get())->GetExchangeRate(), 3);

    const std::string name = "CLeHistory";
    const std::string history = StoreObject(CLeHistory());
    // The class name follows a header of six bytes. The length 4 is given because the body
    // contains zero bytes, at which a plain literal would end.
    EXPECT_EQ(history.substr(6), name + std::string("\x01\0\0\0", 4));
    // Six header bytes and the six letters of the name: this class stores no body of its own.
    EXPECT_EQ(StoreObject(CGetLE()).size(), 6u + 6u);
    EXPECT_NE(dynamic_cast<CLeTotal*>(ReadOwned(StoreObject(CLeTotal())).get()), nullptr);
}

TEST(LevelFunctions, DayOfLevelsAgreesWithNumpy)
{
    if (!values_test::NumpyAvailable())
        GTEST_SKIP() << values_test::kNoNumpy;
    // 24 hours at 0.1 s per sample.
    constexpr int n = 864000;
    // The seed is fixed so that runs repeat. The distributions may differ between standard
    // libraries, but numpy receives the generated values themselves, so the comparison holds with
    // any of them.
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(55.0, 10.0);
    std::uniform_real_distribution<double> duration(0.05, 0.15);
    std::vector<double> levels(n), durations(n);
    for (int i = 0; i < n; ++i) {
        // Special levels are strewn in at two different spacings. Where both fall together, as at
        // index 0, the undefined one wins.
        levels[i] = i % 997 == 0 ? -326.0 : i % 1009 == 0 ? -327.0 : std::round(normal(rng) * 10.0) / 10.0;
        durations[i] = duration(rng);
    }
    Measurement m;
    m.TimeAxis(0.1, n);
    // Puts the floor of the exposure level at 140 - 105 = 35 dB, the limit written into the
    // script.
    m.Total(10, 140.0);
    CParamDesc* source = m.History(CParamDef(15), levels);
    CParamDesc* weights = m.History(CParamDef(28), durations);
    // The end indices are included, so the script's slices, which exclude theirs, end one higher:
    // 1000:400001 and 500000:864000.
    auto ranges = Ranges({{1000, 400000}, {500000, 863999}});

    // The count goes first so that the script can split the single array into levels and
    // durations.
    std::vector<double> input{double(n)};
    input.insert(input.end(), levels.begin(), levels.end());
    input.insert(input.end(), durations.begin(), durations.end());
    // For each selection the script gives three averages with equal weights, three with durations,
    // and one exposure level. Its mask k removes undefined samples from the time, and e also
    // removes silence from the energy. That makes 2 × (2 × 3 + 1) = 14 values.
    const std::vector<double> expected = values_test::Numpy(
        "a = np.fromfile(sys.argv[1]); n = int(a[0]); x = a[1:n + 1]; w = a[n + 1:]\n"
        "out = []\n"
        "for sel in (np.ones(n, bool), np.isin(np.arange(n), np.r_[1000:400001, 500000:864000])):\n"
        "    for ww in (np.ones(n), w):\n"
        "        k = sel & (x != -326.0); e = k & (x != -327.0)\n"
        "        T = ww[k].sum()\n"
        "        out.append(10 * np.log10(np.sum(ww[e] * 10 ** (0.1 * x[e])) / T))\n"
        "        for f in (13.28771238, 16.60964047):\n"
        "            out.append(f * np.log10(np.sum(ww[e] * 10 ** (x[e] / f)) / T))\n"
        "    g = sel & (x > 35.0) & (x != -327.0)\n"
        "    out.append(10 * np.log10(np.sum(w[g] * 10 ** (0.1 * x[g]))))\n"
        "np.array(out).tofile(sys.argv[2])",
        input);
    ASSERT_EQ(expected.size(), 14u);
    std::size_t k = 0;
    // These loops must run in the script's order, since k only counts upward.
    for (const CMarkerList* r :
         {static_cast<const CMarkerList*>(nullptr), static_cast<const CMarkerList*>(ranges.get())}) {
        for (CParamDesc* second : {static_cast<CParamDesc*>(nullptr), weights}) {
            for (std::int32_t q : {3, 4, 5}) {
                CDoseAddFunction f(q);
                EXPECT_NEAR(Value(f.Evaluate(source, second, m.data.get(), r, nullptr)), expected[k++], 1e-9)
                    << "q " << q;
            }
        }
        CGetLE le;
        EXPECT_NEAR(Value(le.Evaluate(source, weights, m.data.get(), r, nullptr)), expected[k++], 1e-9);
    }
}

// The dose of occupational noise rules, D = 100 % × (T / 8 h) × 2^((Lav - Lc) / q), from the average of
// the exchange rate q equals the per-sample dose Σ w × 2^((L - Lc) / q) / 8 h.
TEST(LevelFunctions, DoseFromTheAverageEqualsThePerSampleDose)
{
    // Half the time without sound costs q dB, so each average should be 90. For q 3 the loss is
    // 10·log10(2) = 3.01, which gives 89.99.
    struct Case {
        std::int32_t rate;
        double level;
        double expected;
    };
    // Half the time at the level, the rest without sound: q 3 uses exactly 10.
    for (const Case& c : {Case{3, 93.0, 89.99}, Case{4, 94.0, 90.00}, Case{5, 95.0, 90.00}})
        EXPECT_NEAR(Dose(c.rate, {c.level, -327.0}), c.expected, 0.005) << "q " << c.rate;

    if (!values_test::NumpyAvailable())
        GTEST_SKIP() << values_test::kNoNumpy;
    constexpr int n = 288000; // 8 h at 100 ms
    std::mt19937_64 rng(5);
    std::normal_distribution<double> normal(82.0, 9.0);
    std::uniform_real_distribution<double> duration(0.05, 0.15);
    std::vector<double> levels(n), durations(n);
    for (int i = 0; i < n; ++i) {
        // Undefined samples and silence must both occur, because they are treated differently in
        // the time and the test depends on that difference.
        levels[i] = i % 499 == 0 ? -326.0 : i % 503 == 0 ? -327.0 : std::round(normal(rng) * 10.0) / 10.0;
        durations[i] = duration(rng);
    }
    Measurement m;
    m.TimeAxis(0.1, n);
    CParamDesc* source = m.History(CParamDef(15), levels);
    CParamDesc* weights = m.History(CParamDef(28), durations);
    auto ranges = Ranges({{100, 150000}, {200000, 287999}});
    std::vector<double> input{double(n)};
    input.insert(input.end(), levels.begin(), levels.end());
    input.insert(input.end(), durations.begin(), durations.end());
    // The script never forms an average: it adds each sample's share of the dose for a criterion
    // level of 90 and 8 h = 28800 s. Two selections, two weightings and two exchange rates give
    // eight values.
    const std::vector<double> expected = values_test::Numpy(
        "a = np.fromfile(sys.argv[1]); n = int(a[0]); x = a[1:n + 1]; w = a[n + 1:]\n"
        "out = []\n"
        "for sel in (np.ones(n, bool), np.isin(np.arange(n), np.r_[100:150001, 200000:288000])):\n"
        "    for ww in (np.ones(n), w):\n"
        "        e = sel & (x != -326.0) & (x != -327.0)\n"
        "        for q in (4, 5):\n"
        "            out.append(100.0 * np.sum(ww[e] * 2.0 ** ((x[e] - 90.0) / q)) / 28800.0)\n"
        "np.array(out).tofile(sys.argv[2])",
        input);
    ASSERT_EQ(expected.size(), 8u);
    std::size_t k = 0;
    for (const CMarkerList* r :
         {static_cast<const CMarkerList*>(nullptr), static_cast<const CMarkerList*>(ranges.get())}) {
        for (CParamDesc* second : {static_cast<CParamDesc*>(nullptr), weights}) {
            // This must be the same time the average was divided by, or it would not cancel in the
            // dose. Silence therefore counts and undefined samples do not, and without durations
            // each sample counts 1.
            double time = 0.0;
            for (int i = 0; i < n; ++i) {
                // Repeats the two marked ranges by hand. The second one runs to the last sample,
                // so it needs no upper limit.
                const bool marked = !r || (i >= 100 && i <= 150000) || i >= 200000;
                if (marked && levels[i] != -326.0)
                    time += second ? durations[i] : 1.0;
            }
            // Rate 3 is left out because its factor is 10 and not 3 / log10(2) = 9.97, so the
            // average and the per-sample formula would not agree this closely.
            for (std::int32_t q : {4, 5}) {
                CDoseAddFunction f(q);
                const double average = Value(f.Evaluate(source, second, m.data.get(), r, nullptr));
                const double dose = 100.0 * (time / 28800.0) * std::pow(2.0, (average - 90.0) / q);
                // The quotient is compared with 1, which makes the tolerance relative whatever the
                // size of the dose.
                EXPECT_NEAR(dose / expected[k], 1.0, 1e-8) << "q " << q << (second ? " weighted" : "");
                ++k;
            }
        }
    }
}
