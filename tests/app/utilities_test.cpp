#include <gtest/gtest.h>

#include <cmath>

#include "app/utilities.h"

TEST(Rounding, HalfAwayFromZero)
{
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.25, 1), 2.3);
    EXPECT_DOUBLE_EQ(RoundToDecimals(-2.25, 1), -2.3);
    EXPECT_DOUBLE_EQ(RoundToDecimals(65.25, 1), 65.3);
    EXPECT_DOUBLE_EQ(RoundToDecimals(54.96, 1), 55.0);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1234.5, 0), 1235.0);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1250, -2), 1300.0);
    EXPECT_EQ(RoundToInteger(-0.5), -1);
    EXPECT_EQ(RoundToInteger(0.5), 1);
    EXPECT_EQ(RoundToInteger(0.49), 0);
    EXPECT_EQ(RoundToInteger(-2.5), -3);
    EXPECT_EQ(RoundToInteger(0.0), 0);
}

TEST(LevelEnergy, ExactPath)
{
    EXPECT_DOUBLE_EQ(LevelToEnergy(60.0, 2.0, false), 2e6);
    EXPECT_DOUBLE_EQ(EnergyToLevel(2e6, 2.0, false), 60.0);
    EXPECT_DOUBLE_EQ(EnergyToLevel(2e6, 1.0, false), 10.0 * std::log10(2e6));
}

TEST(LevelEnergy, TablePath)
{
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
    EXPECT_NEAR(EnergyToLevel(0.0, 1.0, true), -325.08, 1e-9);
    EXPECT_NEAR(EnergyToLevel(1e40, 1.0, true), 325.08, 1e-9);
}
