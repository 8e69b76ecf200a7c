/*
 * Runs a program's tests with the environment prepared before the test framework starts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv)
{
    testenv::PrepareProcessEnvironment();
    ::testing::InitGoogleMock(&argc, argv);
    testenv::RestoreWorkingFolderAfterEachTest();
    return RUN_ALL_TESTS();
}
