#include <gtest/gtest.h>

#include <string>

#include "platform/byte_stream.h"

using platform::MemoryStream;

// Writes at every place relative to the stored bytes: over them, across their end, past a seek
// beyond it, and after a shortening.
TEST(MemoryStream, WritesReplaceAndExtendTheStoredBytes)
{
    struct Case {
        const char* name;
        std::uint64_t seek;
        std::uint64_t length; // SetLength before the write; ~0 for none
        const char* written;
        std::string expected;
        std::uint64_t position;
    };
    const std::uint64_t none = ~std::uint64_t{0};
    const Case cases[] = {
        {"at the end", 6, none, "XYZ", "abcdefXYZ", 9},
        {"inside", 1, none, "XY", "aXYdef", 3},
        {"across the end", 4, none, "XYZ", "abcdXYZ", 7},
        {"over all of it", 0, none, "UVWXYZ", "UVWXYZ", 6},
        {"past a seek beyond the end", 8, none, "X", std::string("abcdef\0\0X", 9), 9},
        {"after a shortening", 2, 3, "XYZ", "abXYZ", 5},
        {"nothing", 3, none, "", "abcdef", 3},
    };
    for (const Case& c : cases) {
        MemoryStream stream;
        stream.Write("abcdef", 6);
        stream.Seek(c.seek);
        if (c.length != none)
            stream.SetLength(c.length);
        stream.Write(c.written, std::char_traits<char>::length(c.written));
        EXPECT_EQ(stream.ToString(), c.expected) << c.name;
        EXPECT_EQ(stream.GetPosition(), c.position) << c.name;
    }
}
