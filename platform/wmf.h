// Windows metafiles (WMF) read from untrusted bytes and played through a drawing context: the
// 22-byte placeable header, the 18-byte metafile header and the records that draw (mapping, state,
// objects, lines and shapes, text, DIB blits, clipping). Records that do not fit are skipped; a
// record shorter than 3 words or running past the end ends the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

class DrawingContext;

constexpr std::uint32_t kPlaceableMetafileKey = 0x9AC6CDD7;

struct PlaceableHeader {
    std::uint32_t key = 0;
    std::uint16_t handle = 0;
    std::int16_t left = 0, top = 0, right = 0, bottom = 0; // the bounding box
    std::uint16_t unitsPerInch = 0;
    std::uint32_t reserved = 0;
    std::uint16_t checksum = 0;
};

// The 22 bytes as stored (little-endian); nothing when fewer are given.
std::optional<PlaceableHeader> ReadPlaceableHeader(const std::uint8_t* data, std::size_t size);

class WindowsMetafile {
public:
    // The metafile at the start of the bytes: nothing when its header is unreadable or its size
    // (in 16-bit words) is under 9 or runs past the bytes. Only the metafile's own bytes are kept.
    static std::optional<WindowsMetafile> FromBytes(const std::uint8_t* data, std::size_t size);
    // The same, keeping the given bytes themselves (no copy).
    static std::optional<WindowsMetafile> FromOwnedBytes(std::vector<std::uint8_t> bytes);
    // The byte length the 18-byte header at data gives (size field x 2), or nothing.
    static std::optional<std::uint64_t> DeclaredSize(const std::uint8_t* data, std::size_t size);

    // A picture ends after this many records, or before the record whose points would take the
    // points drawn beyond kMaxPoints (lines, shapes and arcs): a hostile file cannot hold the
    // drawing for long.
    static constexpr std::size_t kMaxRecords = 20000;
    static constexpr std::size_t kMaxPoints = 250000;

    // Plays the records on dc in its current mapping; the context's state is kept.
    void Play(DrawingContext& dc) const;

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::uint16_t ObjectCount() const;

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace platform
