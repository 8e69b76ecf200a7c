// Extremes, undefined samples, level distributions and percentile levels, elapsed time.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/values/function_test_helpers.h"
#include "values/date_time.h"
#include "values/statistic_functions.h"
#include "values/zr_time.h"

using namespace functiontest;

namespace {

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
    EXPECT_EQ(Extreme(minimum, {62.0, -326.0, 58.5}), 58.5);
    EXPECT_EQ(Extreme(minimum, {62.0, -327.0}), -327.0);
    EXPECT_EQ(Extreme(minimum, {-326.0}), -327.0);
    EXPECT_EQ(Extreme(maximum, {62.0, -326.0, 58.5}), 62.0);
    EXPECT_EQ(Extreme(maximum, {-326.0, -327.0}), -326.0);
    CMarkerList none;
    EXPECT_EQ(Extreme(maximum, {62.0}, &none), -327.0);
    EXPECT_EQ(maximum.Clone(nullptr)->GetRuntimeClass(), ARCHIVE_CLASS(CMaxFunction));
    CMinMaxFunction other(7);
    EXPECT_EQ(Extreme(other, {62.0}), -327.0);

    Measurement m;
    m.TimeAxis(1.0, 6);
    CParamDesc* source = m.History(CParamDef(15), {50, 50, 50, 50, -326, 50});
    CChkForNDEF check;
    auto both = Ranges({{0, 1}, {3, 5}});
    auto first = Ranges({{0, 3}});
    EXPECT_EQ(Value(check.Evaluate(source, nullptr, m.data.get(), both.get(), nullptr)), -326.0);
    EXPECT_EQ(Value(check.Evaluate(source, nullptr, m.data.get(), first.get(), nullptr)), 0.0);
}

TEST(StatisticFunctions, DistributionOfLevelsAndItsPercentiles)
{
    Measurement m;
    m.TimeAxis(0.1, 10);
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
    EXPECT_EQ(result->m_classWidth, 10);
    EXPECT_EQ(result->m_loggingInterval, 0.1);
    EXPECT_EQ(result->m_total, 10);
    EXPECT_EQ(result->m_below, 1); // the special level

    // The percentile reads the distribution rebuilt over the same ranges.
    CGetLnValue ln;
    const CParamDef l10(22, 10.0, 0, 0, 2, -327);
    auto firstHalf = Ranges({{0, 4}});
    CStatistic expected;
    {
        platform::ArchiveObject* over = statistic->GetData(firstHalf.get());
        expected = *static_cast<CStatistic*>(over);
    }
    EXPECT_EQ(Value(ln.Evaluate(statistic, nullptr, m.data.get(), firstHalf.get(), &l10)),
              expected.GetLevelAtPercent(10.0));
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
    ASSERT_EQ(history->GetSize(), 2); // sized to the measurement
    (*history)[0] = CStatistic(0, 0, 3, 30.0, 1.0, {1, 2}, 10);
    (*history)[1] = CStatistic(0, 0, 3, 30.0, 1.0, {1, 2}, 10);
    CGetStatistic get;
    auto* sum = dynamic_cast<CStatistic*>(get.Evaluate(param, nullptr, m.data.get(), nullptr, nullptr));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->GetClassCountAt(1), 4u);
    (*history)[1] = CStatistic(0, 0, 3, 30.0, 1.0, {1, 2}, 5);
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
    for (double p : {0.0, 100.0, -327.0}) {
        const CParamDef target(22, p, 0, 0, 4, 5);
        EXPECT_EQ(f.Evaluate(param, nullptr, m.data.get(), nullptr, &target), nullptr) << p;
    }
    const CParamDef l10(22, 10.0, 0, 0, 4, 5), l90(22, 90.0, 0, 0, 4, 5);
    auto* a = dynamic_cast<CHistory<CNumber>*>(f.Evaluate(param, nullptr, m.data.get(), nullptr, &l10));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetSize(), 2);
    EXPECT_EQ((*a)[1], CStatistic((*history)[1]).GetLevelAtPercent(10.0));
    EXPECT_EQ(f.Evaluate(param, nullptr, m.data.get(), nullptr, &l10), a);
    EXPECT_NE(f.Evaluate(param, nullptr, m.data.get(), nullptr, &l90), a);
    EXPECT_EQ(f.GetCacheSize(), 2u);
    // Without a source the data give the band's distributions.
    const CParamDef l10Band(15, 10.0, 0, 0, 4, 5);
    EXPECT_NE(f.Evaluate(nullptr, nullptr, m.data.get(), nullptr, &l10Band), nullptr);
    const CParamDef outside(15, 10.0, 0, 0, 4, 50);
    EXPECT_EQ(f.Evaluate(nullptr, nullptr, m.data.get(), nullptr, &outside), nullptr);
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
    EXPECT_EQ(Value(f.Evaluate(nullptr, interval, m.data.get(), ranges.get(), nullptr)), 2.5);
    CParamDesc* durations = m.History(CParamDef(28), std::vector<double>(30, 0.25));
    EXPECT_EQ(Value(f.Evaluate(durations, nullptr, m.data.get(), ranges.get(), nullptr)), 5.0);

    // Time stamps: start to the next range's start, the last sample adds its duration.
    CParamDesc* stamps = m.data->AddParam(CParamDef(2), CParamDesc::pkHistory, CParamDesc::pskDateTime);
    auto* times = static_cast<CHistory<CDateTime>*>(stamps->GetData());
    for (int i = 0; i < 30; ++i)
        (*times)[i] = CDateTime(CZRTime(2026, 3, 1, 8, 0, i, 0));
    EXPECT_EQ(Value(f.Evaluate(stamps, interval, m.data.get(), ranges.get(), nullptr)), 10.0 + 9.0 + 0.125);
    CMarkerList none;
    EXPECT_EQ(Value(f.Evaluate(stamps, interval, m.data.get(), &none, nullptr)), 0.0);
}
