// Access control lists as the file system stores them, for tests that give a file or folder one.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace testenv::acl {

// An access control list in the layout of system.posix_acl_access: version 2, then (tag, permissions,
// id) entries, little-endian.
inline std::string Acl(std::initializer_list<std::array<std::uint32_t, 3>> entries, std::uint32_t version = 2)
{
    std::string bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    put(version, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

constexpr std::uint32_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                        kOther = 0x20, kAny = 0xFFFFFFFF;

} // namespace testenv::acl
