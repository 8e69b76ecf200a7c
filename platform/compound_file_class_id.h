// A 128-bit class identifier as storages carry it: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ClassId {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    bool IsNull() const { return *this == ClassId{}; }
    bool operator==(const ClassId&) const = default;

    // The stored form: data1, data2, data3 little-endian, then data4 as it is.
    std::array<std::uint8_t, 16> ToBytes() const;
    static ClassId FromBytes(const std::uint8_t* bytes);

    // "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}" (upper-case hexadecimal).
    std::string ToString() const;
    // Accepts the form above, with or without braces, in either case.
    static std::optional<ClassId> FromString(std::string_view text);
};

} // namespace platform
