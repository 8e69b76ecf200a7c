/*
 * Checks the time axis that maps sample indices to times and back, for regular sampling given by a
 * start and a step and for series with a stamp per sample. The step-graph flag decides whether
 * GetIndex picks the sample containing a time or the one starting nearest to it. The tests go from
 * exact round trips over edges and single lookups to damaged stamps, where the index must still
 * stay in range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "views/time_axis.h"
#include "views_test_helpers.h"

namespace {

using viewstest::kStart2024;

// The axis takes shared stamps, so a temporary passed here stays alive as long as the axis holds
// it.
std::shared_ptr<const std::vector<double>> Stamps(std::vector<double> v)
{
    return std::make_shared<const std::vector<double>>(std::move(v));
}

TEST(TimeAxis, EverySampleStartGivesBackItsIndexOverADayAtTenthSeconds)
{
    // One day of tenths: 86400 x 10 samples. 0.1 has no exact binary form, so a computed start can
    // land slightly below its true value, and plain truncation would then return the sample
    // before.
    constexpr std::int32_t n = 864000;
    for (bool stepGraph : {false, true}) {
        CTimeAxis axis(n, kStart2024, 0.1, stepGraph);
        // Mismatches are counted instead of asserted one by one, so a faulty axis reports one
        // failure and not hundreds of thousands.
        std::int32_t wrong = 0;
        for (std::int32_t i = 0; i < n; ++i)
            wrong += axis.GetIndex(axis.GetStart(i)) != i;
        EXPECT_EQ(wrong, 0) << "step graph " << stepGraph;
    }
    auto stamps = std::make_shared<std::vector<double>>();
    // The same times as the regular axis, now as stored stamps, which sends the lookup through the
    // search instead of the division.
    for (std::int32_t i = 0; i < n; ++i)
        stamps->push_back(kStart2024 + i * 0.1);
    for (bool stepGraph : {false, true}) {
        CTimeAxis axis(n, stamps, 0.1, stepGraph);
        std::int32_t wrong = 0;
        for (std::int32_t i = 0; i < n; ++i)
            wrong += axis.GetIndex(axis.GetStart(i)) != i;
        EXPECT_EQ(wrong, 0) << "stamped, step graph " << stepGraph;
    }
}

TEST(TimeAxis, EdgesRegularAndStamped)
{
    CTimeAxis regular(10, 1000.0, 2.0, true);
    EXPECT_DOUBLE_EQ(regular.GetLowerEdge(3), 1006.0);
    EXPECT_DOUBLE_EQ(regular.GetValue(3), 1007.0);
    EXPECT_DOUBLE_EQ(regular.GetUpperEdge(3), 1008.0);
    EXPECT_EQ(regular.GetName(), "Time");
    EXPECT_EQ(regular.GetUnitKind(), 2);

    // A stamped sample lasts until the next stamp, not for one step: sample 0 ends at 104, not
    // 103, and its middle is 102. The last has no successor, so it ends at 105 + 3 = 108.
    CTimeAxis stamped(3, Stamps({100.0, 104.0, 105.0}), 3.0, true);
    EXPECT_DOUBLE_EQ(stamped.GetLowerEdge(1), 104.0);
    EXPECT_DOUBLE_EQ(stamped.GetValue(0), 102.0);
    EXPECT_DOUBLE_EQ(stamped.GetUpperEdge(0), 104.0);
    // The last sample lasts one step.
    EXPECT_DOUBLE_EQ(stamped.GetValue(2), 106.5);
    EXPECT_DOUBLE_EQ(stamped.GetUpperEdge(2), 108.0);

    auto clone = stamped.Clone();
    EXPECT_DOUBLE_EQ(clone->GetUpperEdge(2), 108.0);
    EXPECT_TRUE(clone->IsEqual(stamped));
    // Axes count as equal here despite different starts, steps and step-graph flags, while another
    // sample count makes them unequal.
    EXPECT_TRUE(stamped.IsEqual(CTimeAxis(3, 0.0, 1.0, false)));
    EXPECT_FALSE(stamped.IsEqual(CTimeAxis(4, 0.0, 1.0, false)));
}

struct IndexCase {
    const char* what;
    bool regular;
    bool stepGraph;
    double step;
    double t;
    std::int32_t expected;
};

TEST(TimeAxis, GetIndexCases)
{
    // For the 0.01 case: 0.495 / 0.5 = 0.99 would give sample 0, but (0.495 + 0.01) / 0.5 = 1.01
    // gives 1. The stamped lookups turn on 104.5, halfway between stamps 103 and 106.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Regular: start 100, 5 samples; stamped: 100, 101, 103, 106, 110.
    const IndexCase cases[] = {
        {"regular, before the first", true, false, 1.0, 50.0, 0},
        {"regular, after the last", true, false, 1.0, 1e9, 4},
        {"regular, nearest rounds up past half", true, false, 1.0, 101.6, 2},
        {"regular, nearest stays below half", true, false, 1.0, 101.4, 1},
        {"regular steps: inside the sample", true, true, 1.0, 101.9, 1},
        {"regular steps below 1 s move by 0.01", true, true, 0.5, 100.495, 1},
        {"regular, step 0", true, false, 0.0, 120.0, 4},
        {"regular, NaN step", true, true, nan, 120.0, 0},
        {"regular, NaN time", true, false, 1.0, nan, 0},
        {"stamped, nearest lower", false, false, 1.0, 104.4, 2},
        {"stamped, nearest upper", false, false, 1.0, 104.6, 3},
        {"stamped, tie takes the lower", false, false, 1.0, 104.5, 2},
        {"stamped steps: before the next stamp", false, true, 1.0, 105.99, 2},
        {"stamped steps: at the stamp", false, true, 1.0, 106.0, 3},
        {"stamped, before the first", false, false, 1.0, 0.0, 0},
        {"stamped, after the last", false, true, 1.0, 1e12, 4},
    };
    for (const IndexCase& c : cases) {
        const CTimeAxis axis = c.regular
                                   ? CTimeAxis(5, 100.0, c.step, c.stepGraph)
                                   : CTimeAxis(5, Stamps({100, 101, 103, 106, 110}), c.step, c.stepGraph);
        EXPECT_EQ(axis.GetIndex(c.t), c.expected) << c.what;
    }
}

TEST(TimeAxis, BadStampsStillGiveAnIndexInRange)
{
    // Unordered stamps, fewer stamps than samples, a single stamp 0, none at all.
    const CTimeAxis unordered(6, Stamps({500, 100, 900, 50, 300, 200}), 1.0, false);
    const CTimeAxis shortSeries(1000, Stamps({10, 20}), 10.0, true);
    const CTimeAxis single(1, Stamps({0.0}), 0.0, false);
    const CTimeAxis empty(3, Stamps({}), 1.0, false);
    // Converting infinity, NaN or 1e300 to an integer is undefined in C++, so the axis has to
    // limit the value before the conversion.
    for (double t : {-1e300, -1.0, 0.0, 75.0, 250.0, 1e300, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_GE(unordered.GetIndex(t), 0);
        EXPECT_LE(unordered.GetIndex(t), 5);
        EXPECT_GE(shortSeries.GetIndex(t), 0);
        EXPECT_LE(shortSeries.GetIndex(t), 999);
        EXPECT_EQ(single.GetIndex(t), 0);
        EXPECT_GE(empty.GetIndex(t), 0);
        EXPECT_LE(empty.GetIndex(t), 2);
    }
    // Samples beyond the stamps follow one step after another.
    EXPECT_DOUBLE_EQ(shortSeries.GetLowerEdge(5), 60.0);
    // Two stamps, 10 and 20, then steps of 10: sample 5 starts at 20 + 4 x 10 = 60, and the lookup
    // has to agree.
    EXPECT_EQ(shortSeries.GetIndex(60.0), 5);
    // With no samples there is no valid index, and -1 says so; callers must check for it before
    // indexing.
    EXPECT_EQ(CTimeAxis(0, 0.0, 1.0, false).GetIndex(0.0), -1);
}

} // namespace
