/*
 * Searches the embedded string table, using its separately linked size, for one known entry: a
 * number, a tab and its text.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace platform {
extern const unsigned char kStringTableData[];
extern const std::size_t kStringTableSize;
}  // namespace platform

TEST(StringTableData, IsEmbedded)
{
    std::string_view data(reinterpret_cast<const char*>(platform::kStringTableData), platform::kStringTableSize);
    EXPECT_NE(data.find("100\tOLE initialization failed."), std::string_view::npos);
}
