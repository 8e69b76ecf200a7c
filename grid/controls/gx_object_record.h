// The embedded-object record a cell keeps (user attribute 52794): a 20-byte header, the object's
// short type name and its class name (ProgID), both zero-terminated, the object in the
// object-stream form, and four zero bytes. All integers little-endian.
//
// The object-stream form holds one embedded object: version 0x0501, format 2, the class name,
// topic and item as length-prefixed strings, the native data with its length, then an empty
// presentation (version 0x0501, format 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::uint16_t GX_OBJECT_SIGNATURE = 0x1C15;
inline constexpr std::size_t GX_OBJECT_HEADER = 20;
// The longest class name a record may carry (with its zero byte).
inline constexpr std::size_t GX_OBJECT_MAX_CLASS = 128;
// The longest short type name (with its zero byte).
inline constexpr std::size_t GX_OBJECT_MAX_NAME = 256;

struct GXObjectRecord {
    std::string typeName;             // short user type name (Windows-1252 in the record, UTF-8 here)
    std::string progId;               // class name
    std::vector<std::uint8_t> stream; // the object-stream bytes
};

// Why a record was refused.
enum class GXObjectError {
    None,
    TooShort, // less than header and trailer
    BadSignature,
    BadClassName, // offset or length outside the block, too long, not zero-terminated or empty
    BadName,      // not given by the reader: a name outside the block reads as none
    NoData,       // nothing between the class name and the trailer
};

// Reads a record; every offset and length is checked against the block.
std::optional<GXObjectRecord> GXReadObjectRecord(const std::vector<std::uint8_t>& block,
                                                 GXObjectError* error = nullptr);
std::vector<std::uint8_t> GXWriteObjectRecord(const GXObjectRecord& record);

// The object-stream form of one embedded object, and its reading (checked the same way).
std::vector<std::uint8_t> GXWriteObjectStream(const std::string& progId,
                                              const std::vector<std::uint8_t>& native);
std::optional<std::vector<std::uint8_t>> GXReadObjectStream(const std::vector<std::uint8_t>& stream,
                                                            std::string* progId = nullptr);
