/*
 * Checks that level-to-energy conversion, averaging and scaling give exact doubles, comparing with
 * EXPECT_EQ and ASSERT_EQ rather than a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "values/db_value.h"
#include "values/level_math.h"

// The exact path is the formula itself: the very doubles pow(10, 0.1 L) gives, not within some ulps.
TEST(LevelMath, ExactLevelToEnergyGivesThePowerOfTheFormula)
{
    for (int tenths = -3000; tenths <= 1500; ++tenths) {
        const double level = tenths * 0.1;
        ASSERT_EQ(LevelToEnergy(level, 1.0, false), std::pow(10.0, 0.1 * level)) << level;
        ASSERT_EQ(LevelToEnergy(level, 2.5, false), 2.5 * std::pow(10.0, 0.1 * level)) << level;
    }
    EXPECT_EQ(LevelToEnergy(60.0, 1.0, false), 1e6);
    EXPECT_EQ(LevelToEnergy(0.0, 1.0, false), 1.0);
    EXPECT_EQ(LevelToEnergy(-300.0, 1.0, false), 1e-30);
}

TEST(LevelMath, ConstantLevelsAverageAndScaleExactly)
{
    CdBAverage average;
    for (int i = 0; i < 10; ++i) {
        // The added weight grows from 1 to 10, and no step may move the mean off 60.
        average += CdBAverage(60.0, 1.0, 60.0, 1.0);
        ASSERT_EQ(average.m_meanLevel, 60.0) << i;
    }
    CdBValue two(2.0);
    // The right side is a level whose energy is the factor: 10.0 multiplies by 10, and 60.0 below
    // by 1e6.
    two *= 10.0;
    EXPECT_EQ(two.GetValue(), 20.0);
    CdBValue million(1.0);
    million *= 60.0;
    EXPECT_EQ(million.GetValue(), 1e6);
}
