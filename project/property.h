// One typed value of a serialized property set, kept in its stored form (without the type word).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/archive.h"
#include "platform/byte_stream.h"

// A GUID in its stored form: data1, data2 and data3 little-endian, then the eight bytes of data4.
using PropertyGuid = std::array<std::uint8_t, 16>;

constexpr PropertyGuid MakePropertyGuid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                                        std::array<std::uint8_t, 8> data4)
{
    return {static_cast<std::uint8_t>(data1),
            static_cast<std::uint8_t>(data1 >> 8),
            static_cast<std::uint8_t>(data1 >> 16),
            static_cast<std::uint8_t>(data1 >> 24),
            static_cast<std::uint8_t>(data2),
            static_cast<std::uint8_t>(data2 >> 8),
            static_cast<std::uint8_t>(data3),
            static_cast<std::uint8_t>(data3 >> 8),
            data4[0],
            data4[1],
            data4[2],
            data4[3],
            data4[4],
            data4[5],
            data4[6],
            data4[7]};
}

// Variant types of property values.
enum : std::uint32_t {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_I8 = 20,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_STREAM = 66,
    VT_STORAGE = 67,
    VT_STREAMED_OBJECT = 68,
    VT_STORED_OBJECT = 69,
    VT_BLOB_OBJECT = 70,
    VT_CF = 71,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
};

// Why reading or writing a property set failed.
enum class PropertyError {
    none,
    shortRead,           // the stream ends inside a structure or value
    offsetOutsideStream, // a section or property offset points past the end of the stream
    unsupportedType,     // a value of a type without a stored form here
    overlapping,         // the structures read would take more bytes than the stream holds
    nameTooLong,         // a dictionary entry longer than 256 bytes
    writeFailed,         // the stream refused a write, or a position beyond 32-bit offsets
};

// The state of one read of a property set: the bytes it may still consume (a well-formed set reads
// no byte twice, so the total is capped by the stream's size) and the first failure.
struct PropertyReadContext {
    std::uint64_t budget = 0;
    PropertyError error = PropertyError::none;

    bool Fail(PropertyError e)
    {
        if (error == PropertyError::none)
            error = e;
        return false;
    }
    bool Charge(std::uint64_t bytes)
    {
        if (bytes > budget)
            return Fail(PropertyError::overlapping);
        budget -= bytes;
        return true;
    }
};

class CProperty : public platform::ArchiveObject {
public:
    CProperty() = default;
    CProperty(std::uint32_t id, const void* value, std::uint32_t type);

    // Stores the id (first form) and the type and replaces the value. Strings of the types VT_BSTR,
    // VT_LPSTR and VT_STREAM to VT_STORED_OBJECT come as zero-terminated char strings (bytes as they
    // are), VT_LPWSTR as a zero-terminated char16_t string; every other type, and every vector, as
    // its stored form. No value or type 0 leaves no value and succeeds; an unsupported type keeps
    // no value and fails.
    bool Set(std::uint32_t id, const void* value, std::uint32_t type);
    bool Set(const void* value, std::uint32_t type);

    // A pointer into the value (see the types' forms) and its length, or null for no value, a
    // vector or an unsupported type.
    const void* Get(std::uint32_t* length = nullptr) const;

    std::uint32_t GetPropertyID() const { return m_id; }
    void SetPropertyID(std::uint32_t id) { m_id = id; }
    std::uint32_t GetType() const { return m_type; }
    // The stored form of the value; empty for no value.
    const std::vector<std::uint8_t>& GetRawValue() const { return m_value; }

    // The type word, the value and zero bytes up to a multiple of 4.
    bool WriteToStream(platform::ByteStream& stream) const;
    bool ReadFromStream(platform::ByteStream& stream);
    bool ReadFromStream(platform::ByteStream& stream, PropertyReadContext& context);

    static bool IsSupportedType(std::uint32_t type);

private:
    std::uint32_t m_id = 0;
    std::uint32_t m_type = VT_EMPTY;
    std::vector<std::uint8_t> m_value;
};
