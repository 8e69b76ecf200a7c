/*
 * Classifies the next object reference in a loading archive by its leading tag and puts the stream
 * back, so that ReadOwnedObject can refuse a back reference before anything takes ownership.
 */
#include "project/archive_objects.h"

#include <cstdint>

ArchivedObjectKind PeekArchivedObject(platform::Archive& ar)
{
    platform::ByteStream& stream = ar.GetStream();
    const std::uint64_t position = stream.GetPosition();
    std::uint8_t bytes[6] = {};
    const std::size_t got = stream.Read(bytes, sizeof bytes);
    stream.Seek(position);
    if (got < 2)
        throw platform::ArchiveException(platform::ArchiveException::endOfFile);

    const std::uint16_t tag = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    if (tag == 0)
        return ArchivedObjectKind::null;
    if (tag == 0xFFFF)
        return ArchivedObjectKind::newObject; // a new class record, then the object
    // 0x7FFF announces a 32-bit tag in the next four bytes, whose top bit does what bit 15 does in
    // a short tag: 0x80000005 is a new object, 0x00000005 a back reference.
    if (tag == 0x7FFF) {
        if (got < 6)
            throw platform::ArchiveException(platform::ArchiveException::endOfFile);
        const std::uint32_t big = std::uint32_t(bytes[2]) | (std::uint32_t(bytes[3]) << 8) |
                                  (std::uint32_t(bytes[4]) << 16) | (std::uint32_t(bytes[5]) << 24);
        return (big & 0x80000000u) ? ArchivedObjectKind::newObject : ArchivedObjectKind::backReference;
    }
    return (tag & 0x8000) ? ArchivedObjectKind::newObject : ArchivedObjectKind::backReference;
}
