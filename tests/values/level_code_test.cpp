#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "values/level_code.h"

TEST(LevelCode, MantissaTableIsTheRoundedPowerSeries)
{
    EXPECT_EQ(g_levelCodeMantissa[0], 16384);
    EXPECT_EQ(g_levelCodeMantissa[150], 23143);
    EXPECT_EQ(g_levelCodeMantissa[300], 32690);
    for (int k = 0; k < LEVEL_CODE_MANTISSA_COUNT; ++k)
        EXPECT_EQ(g_levelCodeMantissa[k], std::lround(16384.0 * std::pow(10.0, k / 1000.0))) << k;
}

TEST(LevelCode, CodeToRatio)
{
    struct Case {
        std::int16_t code;
        double ratio;
    };
    const Case cases[] = {
        {0, 1.0},
        {301, 2.0},
        {-301, 0.5},
        {1000, 10.001953125},
        {100, 1.2589111328125},
        {-1, 0.5 * 32690 / 16384.0}, // floor division: q = -1, r = 300
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelCodeToRatio(c.code), c.ratio) << c.code;

    const double lowest = LevelCodeToRatio(std::numeric_limits<std::int16_t>::min());
    const double highest = LevelCodeToRatio(std::numeric_limits<std::int16_t>::max());
    EXPECT_TRUE(std::isfinite(lowest));
    EXPECT_TRUE(std::isfinite(highest));
    EXPECT_NEAR(lowest, 1.69e-33, 0.01e-33);
    EXPECT_NEAR(highest, 5.89e32, 0.01e32);
}

TEST(LevelCode, RatioToCode)
{
    struct Case {
        double ratio;
        std::int16_t code;
    };
    const Case cases[] = {
        {1.0, 0},
        {2.0, 301},
        {10.0, 1000},
        {100.0, 2000},
        {1e6, 5999},   // 301 codes per octave, not 301.03: the table path drifts by 0.01 dB per ten octaves
        {1.9999, 301}, // rounds up into the next octave's start
        {0.5, -301},
        {-2.0, 301}, // the sign is ignored
        {0.0, -32508},
        {1e-40, -32508},
        {std::numeric_limits<double>::denorm_min(), -32508},
        {1e40, 32508},
        {std::numeric_limits<double>::infinity(), 32508},
        {std::numeric_limits<double>::quiet_NaN(), 32508},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RatioToLevelCode(c.ratio), c.code) << c.ratio;
}

// The search takes the largest entry not above the mantissa and then the nearer of it and the next
// entry: halfway between two entries goes up, just below halfway stays.
TEST(LevelCode, RatioToCodeRoundsToTheNearerEntryTiesUp)
{
    auto ratioOfMantissa = [](int m) { return m / 16384.0; }; // exact: m has at most 15 significant bits
    for (int k = 0; k < 300; ++k) {
        const int lo = g_levelCodeMantissa[k], hi = g_levelCodeMantissa[k + 1];
        EXPECT_EQ(RatioToLevelCode(ratioOfMantissa(lo)), k);
        const int mid = lo + (hi - lo + 1) / 2; // smallest m with m - lo >= hi - m
        EXPECT_EQ(RatioToLevelCode(ratioOfMantissa(mid)), k + 1) << k;
        EXPECT_EQ(RatioToLevelCode(ratioOfMantissa(mid - 1)), k) << k;
    }
    // Between entry 300 and the next octave's 1.0 (32768): 32729 is the tie and goes up.
    EXPECT_EQ(RatioToLevelCode(ratioOfMantissa(32729)), 301);
    EXPECT_EQ(RatioToLevelCode(ratioOfMantissa(32728)), 300);
    // Bits below the top 14 fraction bits are dropped, not rounded.
    EXPECT_EQ(RatioToLevelCode(std::nextafter(ratioOfMantissa(32729), 0.0)), 300);
}

TEST(LevelCode, RoundTripOfEveryCodeInRange)
{
    for (int code = LEVEL_CODE_MIN; code <= LEVEL_CODE_MAX; ++code)
        ASSERT_EQ(RatioToLevelCode(LevelCodeToRatio(static_cast<std::int16_t>(code))), code);
}
