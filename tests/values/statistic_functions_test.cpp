// Extremes, undefined samples, level distributions and percentile levels, elapsed time.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "tests/values/function_test_helpers.h"
#include "tests/values/numpy_helper.h"
#include "values/date_time.h"
#include "derived/statistic_functions.h"
#include "values/zr_time.h"

using namespace functiontest;

namespace {

// Builds a new measurement for each call and returns the result as a plain number, because the
// measurement is gone once the function returns. The same function object may be used for several
// calls.
double Extreme(CMinMaxFunction& f, const std::vector<double>& levels, const CMarkerList* ranges = nullptr)
{
    Measurement m;
    m.TimeAxis(1.0, static_cast<std::int32_t>(levels.size()));
    CParamDesc* source = m.History(CParamDef(15), levels);
    return Value(f.Evaluate(source, nullptr, m.data.get(), ranges, nullptr));
}

} // namespace

TEST(StatisticFunctions, ExtremesAndUndefinedSamples)
{
    CMinFunction minimum;
    CMaxFunction maximum;
    // A sample of -326.0 is skipped as long as other levels remain, so the minimum is the lowest
    // real level.
    EXPECT_EQ(Extreme(minimum, {62.0, -326.0, 58.5}), 58.5);
    // A sample of -327.0 is not skipped: one of them makes the whole minimum -327.0.
    EXPECT_EQ(Extreme(minimum, {62.0, -327.0}), -327.0);
    // With the only sample skipped nothing is left, which also gives -327.0.
    EXPECT_EQ(Extreme(minimum, {-326.0}), -327.0);
    EXPECT_EQ(Extreme(maximum, {62.0, -326.0, 58.5}), 62.0);
    // The maximum treats the special levels differently: without a real level the higher of the
    // two wins, so the result is -326.0.
    EXPECT_EQ(Extreme(maximum, {-326.0, -327.0}), -326.0);
    CMarkerList none;
    // An empty list selects no sample, so the 62.0 is not seen. A null list would have covered it.
    EXPECT_EQ(Extreme(maximum, {62.0}, &none), -327.0);
    // The clone has to be of the derived class, or a parameter holding it would no longer take the
    // maximum.
    EXPECT_EQ(maximum.Clone(nullptr)->GetRuntimeClass(), ARCHIVE_CLASS(CMaxFunction));
    // 7 selects neither the minimum nor the maximum, and the result is then -327.0 whatever the
    // samples are.
    CMinMaxFunction other(7);
    EXPECT_EQ(Extreme(other, {62.0}), -327.0);

    Measurement m;
    m.TimeAxis(1.0, 6);
    CParamDesc* source = m.History(CParamDef(15), {50, 50, 50, 50, -326, 50});
    CChkForNDEF check;
    // Sample 4 is the undefined one. The second range, 3 to 5, contains it and the result is
    // -326.0, while the range 0 to 3 ends just before it and gives 0.0.
    auto both = Ranges({{0, 1}, {3, 5}});
    auto first = Ranges({{0, 3}});
    EXPECT_EQ(Value(check.Evaluate(source, nullptr, m.data.get(), both.get(), nullptr)), -326.0);
    EXPECT_EQ(Value(check.Evaluate(source, nullptr, m.data.get(), first.get(), nullptr)), 0.0);
}

TEST(StatisticFunctions, DistributionOfLevelsAndItsPercentiles)
{
    Measurement m;
    m.TimeAxis(0.1, 10);
    // The limits are widened to whole decibels: 30.4 goes down to 30 and 110.2 up to 111, which
    // leaves 81 classes of 1 dB.
    m.Total(9, 30.4);
    m.Total(10, 110.2);
    CParamDesc* levels = m.History(CParamDef(15), {40, 41, 42, 43, 44, 45, 46, 47, 48, -327});
    CGetStatistic prototype;
    CParamDesc* statistic = m.data->AddFunctionParam(CParamDef(15, -1.0, 0, 0, 2, -327), CParamDesc::pkTotal,
                                                     CParamDesc::pskStatistic, prototype, levels);
    auto* result = dynamic_cast<CStatistic*>(statistic->GetData());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->m_lowerLimit, 30.0);
    EXPECT_EQ(result->m_upperLimit, 111.0);
    EXPECT_EQ(result->GetClassCount(), 81);
    // The class width is counted in tenths of a decibel, so 10 means 1 dB.
    EXPECT_EQ(result->m_classWidth, 10);
    EXPECT_EQ(result->m_loggingInterval, 0.1);
    // The total includes the special level. The nine real levels fall into classes and the tenth
    // sample is counted below them, so it still weighs on each percentage.
    EXPECT_EQ(result->m_total, 10);
    EXPECT_EQ(result->m_below, 1); // the special level

    // The percentile reads the distribution rebuilt over the same ranges.
    CGetLnValue ln;
    const CParamDef l10(22, 10.0, 0, 0, 2, -327);
    // Samples 0 to 4 are 40 to 44, each 20 percent of the total. L10 lies halfway down the share
    // of the class from 44 to 45, which gives 44.5.
    auto firstHalf = Ranges({{0, 4}});
    CStatistic expected;
    {
        platform::ArchiveObject* over = statistic->GetData(firstHalf.get());
        // The distribution is copied because the object belongs to the parameter, and the next
        // evaluation may ask that parameter for its data again.
        expected = *static_cast<CStatistic*>(over);
    }
    EXPECT_EQ(Value(ln.Evaluate(statistic, nullptr, m.data.get(), firstHalf.get(), &l10)),
              expected.GetLevelAtPercent(10.0));
    // A target without a percentage does not say which level is wanted, so the result is null and
    // not some default percentile.
    const CParamDef notPercentile(22);
    EXPECT_EQ(ln.Evaluate(statistic, nullptr, m.data.get(), firstHalf.get(), &notPercentile), nullptr);
    // A source that is no distribution gives null.
    EXPECT_EQ(ln.Evaluate(levels, nullptr, m.data.get(), firstHalf.get(), &l10), nullptr);

    // Without the logging interval there is no distribution.
    Measurement bare;
    bare.Total(12, 2);
    CParamDesc* bareLevels = bare.History(CParamDef(15), {40, 41});
    CGetStatistic get;
    EXPECT_EQ(get.Evaluate(bareLevels, nullptr, bare.data.get(), nullptr, nullptr), nullptr);
}

TEST(StatisticFunctions, DistributionsOfDifferentWidthDoNotAdd)
{
    Measurement m;
    m.TimeAxis(1.0, 2);
    CParamDesc* param =
        m.data->AddParam(CParamDef(15, -1.0, 0, 0, 2, -327), CParamDesc::pkHistory, CParamDesc::pskStatistic);
    auto* history = static_cast<CHistory<CStatistic>*>(param->GetData());
    // The entries are overwritten in place below, so the size has to be certain before they are
    // indexed.
    ASSERT_EQ(history->GetSize(), 2); // sized to the measurement
    (*history)[0] = CStatistic(0, 0, 3, 30.0, 1.0, {1, 2}, 10);
    (*history)[1] = CStatistic(0, 0, 3, 30.0, 1.0, {1, 2}, 10);
    CGetStatistic get;
    auto* sum = dynamic_cast<CStatistic*>(get.Evaluate(param, nullptr, m.data.get(), nullptr, nullptr));
    ASSERT_NE(sum, nullptr);
    // The counts are added class by class: 2 + 2 = 4 in class 1.
    EXPECT_EQ(sum->GetClassCountAt(1), 4u);
    (*history)[1] = CStatistic(0, 0, 3, 30.0, 1.0, {1, 2}, 5);
    // With one entry of 0.5 dB classes and one of 1 dB, the counts of a class cover different
    // spans of level. The result is null and not a sum of only part of the history.
    EXPECT_EQ(get.Evaluate(param, nullptr, m.data.get(), nullptr, nullptr), nullptr);
}

TEST(StatisticFunctions, PercentileHistoriesAreKeptPerPercentageAndBand)
{
    Measurement m;
    m.TimeAxis(1.0, 2);
    CParamDesc* param =
        m.data->AddParam(CParamDef(15, -327.0, 0, 0, 4, 5), CParamDesc::pkHistory, CParamDesc::pskStatistic);
    auto* history = static_cast<CHistory<CStatistic>*>(param->GetData());
    (*history)[0] = CStatistic(0, 0, 3, 30.0, 1.0, {1, 2}, 10);
    (*history)[1] = CStatistic(0, 0, 4, 40.0, 1.0, {2, 2}, 10);
    CGetLnHistory f;
    // The percentage has to lie strictly between 0 and 100. Both ends and the value for no
    // percentage give null.
    for (double p : {0.0, 100.0, -327.0}) {
        const CParamDef target(22, p, 0, 0, 4, 5);
        EXPECT_EQ(f.Evaluate(param, nullptr, m.data.get(), nullptr, &target), nullptr) << p;
    }
    const CParamDef l10(22, 10.0, 0, 0, 4, 5), l90(22, 90.0, 0, 0, 4, 5);
    auto* a = dynamic_cast<CHistory<CNumber>*>(f.Evaluate(param, nullptr, m.data.get(), nullptr, &l10));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetSize(), 2);
    // Each entry of the result is the level of the distribution at the same index. The expected
    // level is read from a copy, so the stored distribution is left alone.
    EXPECT_EQ((*a)[1], CStatistic((*history)[1]).GetLevelAtPercent(10.0));
    // The same percentage and band return the history already made, and another percentage gets
    // its own. After both requests the cache holds two entries.
    EXPECT_EQ(f.Evaluate(param, nullptr, m.data.get(), nullptr, &l10), a);
    EXPECT_NE(f.Evaluate(param, nullptr, m.data.get(), nullptr, &l90), a);
    EXPECT_EQ(f.GetCacheSize(), 2u);
    // Without a source the data give the band's distributions.
    const CParamDef l10Band(15, 10.0, 0, 0, 4, 5);
    // With a null source the function looks up distributions by the quantity and band in the
    // target. That is why this one names quantity 15, under which they were added, and not 22.
    EXPECT_NE(f.Evaluate(nullptr, nullptr, m.data.get(), nullptr, &l10Band), nullptr);
    // No distributions exist for band 50, so the lookup finds nothing and the result is null.
    const CParamDef outside(15, 10.0, 0, 0, 4, 50);
    EXPECT_EQ(f.Evaluate(nullptr, nullptr, m.data.get(), nullptr, &outside), nullptr);
    // This drops the kept histories, so pointers handed out before, such as a, are not used from
    // here on.
    f.FreeResult();
    EXPECT_EQ(f.GetCacheSize(), 0u);
}

TEST(StatisticFunctions, ElapsedTimeOfTheRanges)
{
    Measurement m;
    m.TimeAxis(0.125, 30);
    CParamDesc* interval = m.data->FindParam(CParamDef(4), CParamDesc::pkTotal, CParamDesc::pskNumber);
    auto ranges = Ranges({{0, 9}, {20, 29}});
    CGetElapsedTime f;
    // Both ends of a range count, so each range has 10 samples: 20 samples of 0.125 s make 2.5 s.
    EXPECT_EQ(Value(f.Evaluate(nullptr, interval, m.data.get(), ranges.get(), nullptr)), 2.5);
    // A history of durations takes the place of the fixed interval, and its values are added over
    // the ranges: 20 times 0.25 s is 5.0 s.
    CParamDesc* durations = m.History(CParamDef(28), std::vector<double>(30, 0.25));
    EXPECT_EQ(Value(f.Evaluate(durations, nullptr, m.data.get(), ranges.get(), nullptr)), 5.0);

    // Time stamps: start to the next range's start, the last sample adds its duration.
    CParamDesc* stamps = m.data->AddParam(CParamDef(2), CParamDesc::pkHistory, CParamDesc::pskDateTime);
    auto* times = static_cast<CHistory<CDateTime>*>(stamps->GetData());
    for (int i = 0; i < 30; ++i)
        (*times)[i] = CDateTime(CZRTime(2026, 3, 1, 8, 0, i, 0));
    // The stamps are one second apart although the interval is 0.125 s. The first range runs from
    // the stamp of sample 0 to that of sample 10, which is 10 s. No sample follows the second
    // range, so it gives 29 - 20 = 9 s plus one interval.
    EXPECT_EQ(Value(f.Evaluate(stamps, interval, m.data.get(), ranges.get(), nullptr)), 10.0 + 9.0 + 0.125);
    CMarkerList none;
    // No ranges means no time: the result is 0.0 and not null or a special level.
    EXPECT_EQ(Value(f.Evaluate(stamps, interval, m.data.get(), &none, nullptr)), 0.0);
}

namespace {

// A day at 100 ms: levels in tenths of a dB with some -326 and -327.
std::vector<double> DayOfLevels()
{
    // 24 hours of 3600 seconds with 10 samples each make 864000.
    constexpr int n = 864000;
    // The seed is fixed so that runs repeat. The normal distribution may yield other numbers with
    // another standard library, which does no harm because the expected levels are computed from
    // the same samples.
    std::mt19937_64 rng(11);
    std::normal_distribution<double> normal(58.0, 12.0);
    std::vector<double> levels(n);
    // Index 0 is divisible by both numbers and gets -326.0, since that test comes first. Rounding
    // to tenths puts levels right on the edges of 0.1 dB classes, where a difference in the class
    // arithmetic would show.
    for (int i = 0; i < n; ++i)
        levels[i] = i % 991 == 0 ? -326.0 : i % 1013 == 0 ? -327.0 : std::round(normal(rng) * 10.0) / 10.0;
    return levels;
}

// The percentile rule of a level distribution in numpy: classes of width w from lo to hi, samples below
// lo (the special levels among them) below, samples at or above hi above; sys.argv[1] holds the
// sample count, lo, hi, the width in tenths of a dB, then the samples.
const char* const kNumpyPercentiles =
    "a = np.fromfile(sys.argv[1]); n = int(a[0]); lo, hi, w = a[1], a[2], a[3] * 0.1; v = a[4:4 + n]\n"
    "k = int(np.floor((hi - lo) / w + 0.5))\n"
    "inside = v[(v >= lo) & (v < hi)]\n"
    "idx = np.minimum((inside - lo) / w, np.ceil((hi - lo) / w) - 1.0).astype(np.int64)\n"
    "c = np.bincount(idx, minlength=k)\n"
    "total = v.size\n"
    "p = c / (total * 0.01)\n"
    "e = np.empty(k); e[k - 1] = np.sum(v >= hi) / (total * 0.01) + p[k - 1]\n"
    "for i in range(k - 2, -1, -1):\n"
    "    e[i] = e[i + 1] + p[i]\n"
    "out = []\n"
    "for n_ in range(1, 100):\n"
    "    if n_ > e[0]: out.append(-327.0); continue\n"
    "    if n_ < e[k - 1]: out.append(327.0); continue\n"
    "    i = int(np.nonzero(e >= n_)[0].max())\n"
    "    f = (e[i] - n_) / (e[i] - e[i + 1]) if i < k - 1 and e[i] > n_ else 0.0\n"
    "    out.append(lo + w * i + f * w)\n"
    "np.array(out).tofile(sys.argv[2])";

// Puts the four header values in the order the script reads them, then the samples, and returns L1
// to L99 in that order. The script adds up shares from the highest class down, takes the last
// class whose share still reaches the percentage and interpolates inside it. It gives -327 when
// the level lies below the classes and 327 when it lies above them.
std::vector<double> NumpyPercentiles(const std::vector<double>& levels, double lo, double hi, int width)
{
    std::vector<double> input{double(levels.size()), lo, hi, double(width)};
    input.insert(input.end(), levels.begin(), levels.end());
    return values_test::Numpy(kNumpyPercentiles, input);
}

} // namespace

TEST(StatisticFunctions, PercentileLevelsOfADayAgreeWithNumpy)
{
    if (!values_test::NumpyAvailable())
        GTEST_SKIP() << values_test::kNoNumpy;
    const std::vector<double> levels = DayOfLevels();
    const auto n = static_cast<std::int32_t>(levels.size());
    Measurement m;
    m.TimeAxis(0.1, n);
    m.Total(9, 24.6);
    m.Total(10, 110.2);
    CParamDesc* source = m.History(CParamDef(15), levels);
    CGetStatistic get;
    CParamDesc* statistic = m.data->AddFunctionParam(CParamDef(15, -1.0, 0, 0, 2, -327), CParamDesc::pkTotal,
                                                     CParamDesc::pskStatistic, get, source);
    std::vector<CParamDesc*> percentiles;
    for (int p = 1; p <= 99; ++p) {
        // Each percentile is a parameter of its own with the distribution as its source, so a
        // request with ranges reaches the level history through two steps.
        CGetLnValue ln;
        percentiles.push_back(m.data->AddFunctionParam(CParamDef(22, double(p), 0, 0, 2, -327),
                                                       CParamDesc::pkTotal, CParamDesc::pskNumber, ln,
                                                       statistic));
    }
    auto ranges = Ranges({{5000, 300000}, {450000, 863999}});
    // The end of an iterator range is excluded while the marked range includes sample 300000,
    // hence 300001. Together the two parts hold 295001 + 414000 = 709001 samples.
    std::vector<double> marked(levels.begin() + 5000, levels.begin() + 300001);
    marked.insert(marked.end(), levels.begin() + 450000, levels.end());

    // The null list stands for the whole day and is paired with all levels. The marked ranges are
    // paired with just the samples they cover, so the script needs no knowledge of ranges.
    for (const auto& [r, samples] :
         {std::pair<const CMarkerList*, const std::vector<double>*>{nullptr, &levels},
          {ranges.get(), &marked}}) {
        // 1 dB classes from floor(24.6) to ceil(110.2), the special levels below.
        const std::vector<double> expected = NumpyPercentiles(*samples, 24.0, 111.0, 10);
        ASSERT_EQ(expected.size(), 99u);
        for (int p = 1; p <= 99; ++p) {
            CParamDesc* ln = percentiles[static_cast<std::size_t>(p - 1)];
            // The parameter's own definition is passed as the target because the percentage is
            // read from there. The small tolerance allows for rounding in the two ways of summing.
            EXPECT_NEAR(Value(ln->GetData(r, &ln->GetDef())), expected[static_cast<std::size_t>(p - 1)], 1e-9)
                << "L" << p << (r ? " over the ranges" : "");
        }
    }

    // A distribution of 0.1 dB classes filled with the same levels.
    CStatistic fine;
    // Width and limits are set before the first sample is added, because they decide which class a
    // sample falls into.
    fine.m_classWidth = 1;
    fine.m_lowerLimit = 24.0;
    fine.m_upperLimit = 111.0;
    fine.m_loggingInterval = 0.1;
    for (const double level : levels)
        fine.AddSample(level);
    // 87 dB in steps of 0.1 dB make 870 classes. Rounding in the division must not add or lose
    // one, or the classes would no longer match those of the script.
    ASSERT_EQ(fine.GetClassCount(), 870);
    const std::vector<double> expected = NumpyPercentiles(levels, 24.0, 111.0, 1);
    ASSERT_EQ(expected.size(), 99u);
    for (int p = 1; p <= 99; ++p)
        EXPECT_NEAR(fine.GetLevelAtPercent(p), expected[static_cast<std::size_t>(p - 1)], 1e-9) << "L" << p;
}
