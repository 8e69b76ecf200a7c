/*
 * Converts class identifiers between the struct, the 16 stored bytes and the braced text. ToBytes
 * and FromBytes undo each other by shifting single bytes, so the result does not depend on the
 * host's byte order. ToString and FromString do the same for text, and only FromString can refuse
 * its input.
 */
#include "platform/compound_file_class_id.h"

#include <cstdio>

namespace platform {

std::array<std::uint8_t, 16> ClassId::ToBytes() const
{
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
    b[4] = static_cast<std::uint8_t>(data2);
    b[5] = static_cast<std::uint8_t>(data2 >> 8);
    b[6] = static_cast<std::uint8_t>(data3);
    b[7] = static_cast<std::uint8_t>(data3 >> 8);
    for (int i = 0; i < 8; ++i)
        b[8 + i] = data4[i];
    return b;
}

// The pointer must lead to 16 readable bytes; no length comes with it, so the caller has to make
// sure of them.
ClassId ClassId::FromBytes(const std::uint8_t* b)
{
    ClassId id;
    id.data1 = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24;
    id.data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    id.data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i)
        id.data4[i] = b[8 + i];
    return id;
}

std::string ClassId::ToString() const
{
    // The text takes 38 characters and a terminator, 39 bytes in all.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2,
                  data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

std::optional<ClassId> ClassId::FromString(std::string_view text)
{
    // Braces are removed only as a pair; 36 digits and dashes with one lone brace make 37
    // characters and fail the next test.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    // The length is tested first, which keeps the fixed indexes within the text.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        int value = 0;
        for (int k = 0; k < 2; ++k, ++i) {
            char c = i < text.size() ? text[i] : '-';
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                return std::nullopt;
            value = value * 16 + d;
        }
        bytes[n++] = static_cast<std::uint8_t>(value);
    }
    // The text shows data1..data3 big-endian; the stored form is little-endian.
    ClassId id;
    // For example, F29F85E0 gives the bytes F2 9F 85 E0 and data1 0xF29F85E0, which ToBytes stores
    // as E0 85 9F F2.
    id.data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
               bytes[3];
    id.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    id.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        id.data4[i] = bytes[8 + i];
    return id;
}

} // namespace platform
