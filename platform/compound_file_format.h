// Stored layout facts of compound files (version 3: 512-byte sectors, 64-byte mini sectors).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::compound {

// Fixes the sizes, reserved numbers and type codes of the stored format, and moves little-endian
// integers to and from raw bytes. The helpers work one byte at a time, so neither alignment nor
// the host's byte order matters. They check no bounds: the caller must provide 2, 4 or 8 bytes at
// the pointer.
inline constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr std::size_t kHeaderSize = 512;
// At four bytes each these take 436 bytes, which leaves 76 of the 512 for the header fields before
// them.
inline constexpr int kHeaderDifatEntries = 109;
// Must agree with kSectorSize: 1 << 9 is 512. The mini pair below is tied in the same way, 1 << 6
// being 64.
inline constexpr std::uint32_t kSectorShift = 9;
inline constexpr std::uint32_t kSectorSize = 512;
inline constexpr std::uint32_t kMiniSectorShift = 6;
inline constexpr std::uint32_t kMiniSectorSize = 64;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::size_t kDirEntrySize = 128;

// Special sector numbers.
inline constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// The same value as kFreeSect, but it stands where a directory entry number is expected, not a
// sector number.
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// Directory entry types and colours.
inline constexpr std::uint8_t kTypeUnused = 0;
inline constexpr std::uint8_t kTypeStorage = 1;
inline constexpr std::uint8_t kTypeStream = 2;
inline constexpr std::uint8_t kTypeRoot = 5;
inline constexpr std::uint8_t kRed = 0;
inline constexpr std::uint8_t kBlack = 1;

inline std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Le32(const std::uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint64_t Le64(const std::uint8_t* p)
{
    return Le32(p) | std::uint64_t(Le32(p + 4)) << 32;
}
inline void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put64(std::uint8_t* p, std::uint64_t v)
{
    Put32(p, static_cast<std::uint32_t>(v));
    Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

} // namespace platform::compound
