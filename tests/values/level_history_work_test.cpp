// The work the derived-quantity functions share over a stored history: level codes, and results that are
// bit for bit those of the functions' own per-sample loops; dropped when a value changes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/values/function_test_helpers.h"
#include "derived/level_functions.h"
#include "derived/level_history_work.h"
#include "derived/statistic_functions.h"

using namespace functiontest;

namespace {

// Comparing bit patterns is stricter than ==, which takes -0.0 and 0.0 as equal and never matches
// a NaN with itself.
std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// Levels in tenths and hundredths of a dB (divided and multiplied out), levels of no hundredth, both
// zeros, the special levels and levels beyond the codes.
std::vector<double> MixedLevels(int n)
{
    // The seed is fixed, so a mismatch found in one run comes up again in the next run with the
    // same library.
    std::mt19937_64 rng(3);
    std::normal_distribution<double> normal(50.0, 15.0);
    std::vector<double> levels(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double l = normal(rng);
        double& out = levels[static_cast<std::size_t>(i)];
        // Remainders 4 to 8 reach the default, so five samples of every nine are rounded tenths
        // and each other kind gets one.
        switch (i % 9) {
        case 0:
            out = std::round(l * 100.0) * 0.01;
            break;
        case 1:
            out = l;
            break;
        case 2:
            // Index 2 gives 0.0 and index 11 gives -0.0, since steps of nine alternate between
            // even and odd.
            out = i % 2 ? -0.0 : 0.0;
            break;
        case 3:
            // Index 30 gives -326.0, index 21 gives -327.0, and index 3 gives the drawn level less
            // 400, somewhere around -350.
            out = i % 5 == 0 ? -326.0 : i % 7 == 0 ? -327.0 : l - 400.0;
            break;
        default:
            out = std::round(l * 10.0) / 10.0;
            break;
        }
    }
    return levels;
}

struct Twin {
    // The history as a stored parameter (shared work) and through a pass-through (each function alone).
    explicit Twin(const std::vector<double>& levels, const std::vector<double>& durations)
    {
        const auto n = static_cast<std::int32_t>(levels.size());
        // The axis takes its length from the levels alone; the durations may be fewer.
        m.TimeAxis(0.1, n);
        m.Total(10, 120.0);
        stored = m.History(CParamDef(15), levels);
        weights = m.History(CParamDef(28), durations);
        CCopyFunction copy;
        alone = m.data->AddFunctionParam(CParamDef(15, 2), CParamDesc::pkHistory, CParamDesc::pskNumber, copy,
                                         stored);
    }
    Measurement m;
    CParamDesc *stored = nullptr, *alone = nullptr, *weights = nullptr;
};

void ExpectSameStatistic(const CStatistic& a, const CStatistic& b)
{
    EXPECT_EQ(a.m_below, b.m_below);
    EXPECT_EQ(a.m_above, b.m_above);
    EXPECT_EQ(a.m_total, b.m_total);
    EXPECT_EQ(a.GetCounts().GetFirst(), b.GetCounts().GetFirst());
    EXPECT_EQ(a.GetCounts().GetLast(), b.GetCounts().GetLast());
    EXPECT_EQ(a.GetCounts().GetSize(), b.GetCounts().GetSize());
    EXPECT_EQ(a.GetCounts().GetBlock(), b.GetCounts().GetBlock());
    // Steps of 0.5 are exact in binary, so p takes the 199 values from 0.5 to 99.5 and touches
    // neither 0 nor 100.
    for (double p = 0.5; p < 100; p += 0.5)
        EXPECT_EQ(Bits(a.GetLevelAtPercent(p)), Bits(b.GetLevelAtPercent(p))) << p;
}

} // namespace

TEST(LevelHistoryWork, CodesAreExactlyHundredthsOfADecibel)
{
    // The ends are -327.67 and 327.67 dB, the outermost levels with a code; -32700 and -32600 are
    // the special levels -327.0 and -326.0, which must have codes too.
    for (int k : {-32767, -32700, -32600, -1, 0, 1, 5530, 32767}) {
        const double level = k / 100.0;
        const std::uint16_t code = derived::LevelCode(level);
        ASSERT_NE(code, derived::kOddLevel) << k;
        EXPECT_EQ(Bits(derived::CodeLevel(code)), Bits(level)) << k;
    }
    // A level that could not come back with the same bits gets no code: -0.0 would return as 0.0,
    // and the double just above 55.3 as 55.3 itself. 327.68 is one hundredth past the last code.
    for (double odd : {-0.0, 55.123, 327.68, -327.68, 1e300, std::nextafter(55.3, 60.0),
                       std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(derived::LevelCode(odd), derived::kOddLevel) << odd;
}

TEST(LevelHistoryWork, SharedResultsAreThoseOfEachFunctionAlone)
{
    const int n = 20000;
    const std::vector<double> levels = MixedLevels(n);
    // Seven weights fewer than levels: 19993 against 20000, so a weighted pass has to end with the
    // weights.
    std::vector<double> durations(static_cast<std::size_t>(n - 7), 0.1);
    durations[3] = 0.25;
    Twin t(levels, durations);
    // The first range starts below index 0 and overlaps the second from 200 to 300, and the third
    // runs past the 20000 samples.
    auto ranges = Ranges({{-5, 300}, {200, 9000}, {15000, 25000}});
    for (const CMarkerList* r :
         {static_cast<const CMarkerList*>(nullptr), static_cast<const CMarkerList*>(ranges.get())}) {
        for (CParamDesc* second : {static_cast<CParamDesc*>(nullptr), t.weights}) {
            for (std::int32_t q : {3, 4, 5, 6}) {
                CDoseAddFunction shared(q), alone(q);
                const double a = Value(shared.Evaluate(t.stored, second, t.m.data.get(), r, nullptr));
                const double b = Value(alone.Evaluate(t.alone, second, t.m.data.get(), r, nullptr));
                EXPECT_EQ(Bits(a), Bits(b))
                    << "q " << q << (second ? " weighted" : "") << (r ? " ranges" : "");
            }
            CGetLE shared, alone;
            EXPECT_EQ(Bits(Value(shared.Evaluate(t.stored, second, t.m.data.get(), r, nullptr))),
                      Bits(Value(alone.Evaluate(t.alone, second, t.m.data.get(), r, nullptr))));
        }
        for (std::int32_t selector : {0, 1}) {
            CMinMaxFunction shared(selector), alone(selector);
            EXPECT_EQ(Bits(Value(shared.Evaluate(t.stored, nullptr, t.m.data.get(), r, nullptr))),
                      Bits(Value(alone.Evaluate(t.alone, nullptr, t.m.data.get(), r, nullptr))))
                << "selector " << selector;
        }
        // The sums themselves are those of the per-sample loop, bit for bit.
        derived::Spans spans;
        ASSERT_TRUE(derived::ResolveRanges(t.m.data.get(), r, spans));
        const auto& history = *static_cast<CHistory<CNumber>*>(t.stored->GetData());
        const auto& weights = *static_cast<CHistory<CNumber>*>(t.weights->GetData());
        for (const CHistory<CNumber>* w : {static_cast<const CHistory<CNumber>*>(nullptr), &weights}) {
            const derived::ExposureSetup setup{15.0, 0.1};
            const derived::DoseSums& sums = derived::WorkOf(*t.m.data).Sums(history, w, spans, &setup);
            double energy[3] = {0.0, 0.0, 0.0}, duration = 0.0, exposure = 0.0;
            // The samples are added one by one in index order because floating-point addition
            // depends on its order; another grouping could change the last bits and fail the
            // comparisons below.
            derived::ForEachIndex(spans, w ? w->GetSize() : n, [&](std::int32_t i) {
                const double level = history[i];
                // A level of -326.0 drops out entirely, while -327.0 further down still adds its
                // weight to the duration but no energy.
                if (level == -326.0)
                    return;
                const double weight = w ? (*w)[i] : 1.0;
                duration += weight;
                if (level == -327.0)
                    return;
                energy[0] += weight * std::pow(10.0, 0.1 * level);
                // A rise of 4 dB doubles this term and a rise of 5 dB doubles the next, while the
                // first, with 0.1 * level, doubles at about 3.01 dB.
                energy[1] += weight * std::pow(10.0, level / 13.28771238);
                energy[2] += weight * std::pow(10.0, level / 16.60964047);
                // A level equal to the threshold does not count. Without weights the exposure
                // takes setup.fixedWeight per sample, where the energies take 1.0.
                if (level > setup.threshold)
                    exposure += (w ? (*w)[i] : setup.fixedWeight) * std::pow(10.0, 0.1 * level);
            });
            EXPECT_EQ(Bits(sums.exposure), Bits(exposure)) << (w ? " weighted" : "");
            EXPECT_EQ(Bits(sums.duration), Bits(duration));
            for (int q = 0; q < 3; ++q)
                EXPECT_EQ(Bits(sums.energy[q]), Bits(energy[q])) << "q " << q + 3 << (w ? " weighted" : "");
        }
        // One pair of totals lies within the codes' range, the other beyond it at both ends.
        for (auto [p9, p10] : {std::pair{20.4, 110.2}, std::pair{-400.0, 500.0}}) {
            t.m.data->AddTotalNumber(CParamDef(9), std::make_unique<CNumber>(p9));
            t.m.data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(p10));
            CGetStatistic shared, alone;
            auto* a =
                dynamic_cast<CStatistic*>(shared.Evaluate(t.stored, nullptr, t.m.data.get(), r, nullptr));
            auto* b = dynamic_cast<CStatistic*>(alone.Evaluate(t.alone, nullptr, t.m.data.get(), r, nullptr));
            ASSERT_TRUE(a && b);
            ExpectSameStatistic(*a, *b);
            // Asked again over the same ranges, the distribution is the same.
            auto* again =
                dynamic_cast<CStatistic*>(shared.Evaluate(t.stored, nullptr, t.m.data.get(), r, nullptr));
            // The same object comes back, so comparing it with b once more shows that the second
            // evaluation did not add its counts on top of the first.
            ASSERT_EQ(again, a);
            ExpectSameStatistic(*again, *b);
            t.m.data->RemoveParam(
                t.m.data->FindExact(CParamDef(9), CParamDesc::pkTotal, CParamDesc::pskNumber));
            t.m.data->RemoveParam(
                t.m.data->FindExact(CParamDef(10), CParamDesc::pkTotal, CParamDesc::pskNumber));
            // Puts back the 120.0 that Twin set, so the next pass over the ranges starts with
            // total 10 present, as this one did.
            t.m.data->AddTotalNumber(CParamDef(10), std::make_unique<CNumber>(120.0));
        }
    }
}

TEST(LevelHistoryWork, ExtremesKeepTheFirstOfEqualZeros)
{
    for (const std::vector<double>& levels :
         {std::vector<double>{-0.0, 0.0, -5.0}, std::vector<double>{0.0, -0.0, -5.0},
          std::vector<double>{5.0, -0.0, 0.0}, std::vector<double>{5.0, 0.0, -0.0}}) {
        Twin t(levels, {1.0, 1.0, 1.0});
        // Selector 0 asks for the maximum and 1 for the minimum: among 5.0, -0.0, 0.0 they give
        // 5.0 and -0.0.
        for (std::int32_t selector : {0, 1}) {
            CMinMaxFunction shared(selector), alone(selector);
            const double a = Value(shared.Evaluate(t.stored, nullptr, t.m.data.get(), nullptr, nullptr));
            EXPECT_EQ(Bits(a),
                      Bits(Value(alone.Evaluate(t.alone, nullptr, t.m.data.get(), nullptr, nullptr))));
            // The first of two equal zeros stays.
            if (levels[0] == 0.0 && selector == 0) {
                EXPECT_EQ(Bits(a), Bits(levels[0]));
            }
            if (levels[0] == 5.0 && selector == 1) {
                EXPECT_EQ(Bits(a), Bits(levels[1]));
            }
        }
    }
}

TEST(LevelHistoryWork, ChangedValuesDropWhatWasKept)
{
    Measurement m;
    m.TimeAxis(1.0, 10);
    m.Total(9, 30.0);
    m.Total(10, 100.0);
    CParamDesc* levels = m.History(CParamDef(15), {50, 52, 51, 53, 49, 60, 58, 40, 41, 42});
    CDoseAddFunction dose(3);
    // Three results hang on levels: leq and tm5 directly, and l10 by way of statistic, so a
    // changed sample has to reach l10 through two steps.
    CParamDesc* leq =
        m.data->AddFunctionParam(CParamDef(15, 3), CParamDesc::pkTotal, CParamDesc::pskNumber, dose, levels);
    CGetStatistic get;
    CParamDesc* statistic = m.data->AddFunctionParam(CParamDef(15, -1.0, 0, 0, 2, -327), CParamDesc::pkTotal,
                                                     CParamDesc::pskStatistic, get, levels);
    CGetLnValue ln;
    CParamDesc* l10 = m.data->AddFunctionParam(CParamDef(22, 10.0, 0, 0, 2, -327), CParamDesc::pkTotal,
                                               CParamDesc::pskNumber, ln, statistic);
    CTm5History blocks;
    CParamDesc* tm5 =
        m.data->AddFunctionParam(CParamDef(30), CParamDesc::pkHistory, CParamDesc::pskNumber, blocks, levels);
    auto value = [](CParamDesc* p) { return Value(p->GetData(nullptr, &p->GetDef())); };
    // Each result is read once before the change; otherwise nothing would have been kept that
    // could go stale.
    const double before = value(leq);
    EXPECT_EQ(value(l10), 60.0);
    auto* kept = static_cast<CHistory<CNumber>*>(tm5->GetData());
    // 53 is the highest of the first five samples; the 60 right after them has not entered this
    // value.
    EXPECT_EQ((*kept)[0], 53.0);

    // The return value is the index written: 1 here, and 10 for the later append with index -1,
    // which follows ten samples.
    ASSERT_EQ(m.data->SetHistoryNumber(levels, 90.0, 1), 1);
    const double energies[] = {50, 90, 51, 53, 49, 60, 58, 40, 41, 42};
    double energy = 0.0;
    for (const double l : energies)
        energy += std::pow(10.0, 0.1 * l);
    // Equality without tolerance holds only if the function adds the energies in this same order.
    // The single 90 among ten samples puts the result just above 80 dB.
    EXPECT_EQ(value(leq), 10.0 * std::log10(energy / 10.0));
    EXPECT_NE(value(leq), before);
    EXPECT_EQ(value(l10), 90.0);
    // The history is fetched anew, and kept is not read after the change.
    auto* rebuilt = static_cast<CHistory<CNumber>*>(tm5->GetData());
    EXPECT_EQ((*rebuilt)[0], 90.0);

    // An appended sample counts in the ranges that reach it.
    ASSERT_EQ(m.data->SetHistoryNumber(levels, 99.0, -1), 10);
    auto all = Ranges({{0, 10}});
    // Ten percent of eleven samples is 1.1 samples. The new 99 accounts for only one, so the
    // result falls between the second highest level, 90, and 99.
    EXPECT_NEAR(Value(l10->GetData(all.get(), &l10->GetDef())), 90.9, 1e-9);
}
