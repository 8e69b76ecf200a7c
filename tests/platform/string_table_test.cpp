/*
 * Checks the string table two ways: single lookups by id, and the table's own list of problems,
 * which must be empty.
 */
#include <gtest/gtest.h>

#include "platform/string_table.h"

TEST(StringTable, FindsTextsById)
{
    const std::string* ole = platform::FindResourceString(100);
    // Fatal, since the next check dereferences the pointer.
    ASSERT_NE(ole, nullptr);
    EXPECT_EQ(*ole, "OLE initialization failed.  Make sure that the OLE libraries are the correct version.");
    ASSERT_NE(platform::FindResourceString(348), nullptr);
    EXPECT_EQ(*platform::FindResourceString(348), "ms");
    // An absent id, here one above the signed 32-bit maximum, gives null.
    EXPECT_EQ(platform::FindResourceString(4000000000u), nullptr);
}

TEST(StringTable, EveryLineIsWellFormedAndEveryIdUnique)
{
    auto problems = platform::StringTableProblems();
    // Non-fatal, so one run reports every problem.
    for (const auto& p : problems)
        ADD_FAILURE() << p;
}
