/*
 * Stores a direction number through an archive into memory, pins the exact bytes of the record,
 * then rewinds the stream and loads the object back through its base class.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "values/direction_number.h"

namespace {

TEST(DirectionNumber, ArchivedAsANumberWithItsDirection)
{
    CDirectionNumber negative(-12.5, -1);
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        ar.WriteObject(&negative);
        ar.Flush();
    }
    const std::string bytes = stream.ToString();
    // Class record (tag, schema 1, name), then the double and the 32-bit direction.
    ASSERT_EQ(bytes.size(), 2u + 2 + 2 + std::strlen("CDirectionNumber") + 8 + 4);
    // Tag, schema and name length take two bytes each, so the name starts at byte 6.
    EXPECT_EQ(bytes.substr(6, 16), "CDirectionNumber");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\xFF\xFF\xFF\xFF", 4));

    stream.Seek(0);
    platform::Archive ar(stream, platform::Archive::load);
    std::unique_ptr<CNumber> loaded(static_cast<CNumber*>(ar.ReadObject(ARCHIVE_CLASS(CNumber))));
    // The caller asked for a CNumber; the cast shows that the stored class name chose the type
    // created.
    auto* direction = dynamic_cast<CDirectionNumber*>(loaded.get());
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->m_value, -12.5);
    EXPECT_EQ(direction->m_nDirection, -1);
    EXPECT_EQ(CDirectionNumber().m_nDirection, 0);
}

} // namespace
