/*
 * Packs an embedded object into the byte block a cell stores and unpacks it again, in two nested
 * layers. Writing goes from native data through GXWriteObjectStream to GXWriteObjectRecord;
 * reading goes back through GXReadObjectRecord and then GXReadObjectStream on the record's stream.
 * The readers check bounds before they touch the bytes and return nothing on a refusal, while the
 * writers cut long names instead of failing. No state is kept between calls.
 */
#include "grid/controls/gx_object_record.h"

#include <algorithm>

#include "platform/encoding.h"

namespace {

// The caller must have checked that two bytes exist at this position, as operator[] does not.
// Bytes 15 1C read as 0x1C15.
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The top byte is widened to unsigned before its shift, since 0x80 or more moved up 24 bits as
    // an int would reach the sign bit.
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A zero-terminated name of a record, or none when its zero is missing.
std::optional<std::string> Name(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t length)
{
    if (length == 0 || b[at + length - 1] != 0)
        return std::nullopt;
    // The length counts the closing zero, which is dropped here; a further zero inside the name
    // refuses it.
    std::string raw(reinterpret_cast<const char*>(b.data() + at), length - 1);
    if (raw.find('\0') != std::string::npos)
        return std::nullopt;
    return platform::AnsiToUtf8(raw);
}

} // namespace

std::optional<GXObjectRecord> GXReadObjectRecord(const std::vector<std::uint8_t>& block, GXObjectError* error)
{
    auto fail = [&](GXObjectError e) -> std::optional<GXObjectRecord> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    if (error)
        *error = GXObjectError::None;
    // The signature is judged before the full length: ten bytes with a wrong signature give
    // BadSignature, with the right one TooShort.
    if (block.size() < 2 || U16(block, 0) != GX_OBJECT_SIGNATURE)
        return fail(block.size() < 2 ? GXObjectError::TooShort : GXObjectError::BadSignature);
    if (block.size() < GX_OBJECT_HEADER + 4)
        return fail(GXObjectError::TooShort);
    const std::size_t body = block.size() - 4; // the trailer is not part of any field
    const std::size_t nameLength = U16(block, 8), classLength = U16(block, 10);
    const std::size_t nameOffset = U16(block, 12), classOffset = U16(block, 14);
    // The order matters: the offset is known to be at most body before it is subtracted, so the
    // unsigned difference cannot wrap.
    if (classLength == 0 || classLength > GX_OBJECT_MAX_CLASS || classOffset < GX_OBJECT_HEADER ||
        classOffset > body || classLength > body - classOffset)
        return fail(GXObjectError::BadClassName);
    const std::optional<std::string> progId = Name(block, classOffset, classLength);
    if (!progId || progId->empty())
        return fail(GXObjectError::BadClassName);
    GXObjectRecord record;
    record.progId = *progId;
    // The object's name is taken only when it lies whole inside the block; any other name reads as
    // none (the type's own name stands for it).
    if (nameLength > 0 && nameOffset >= GX_OBJECT_HEADER && nameOffset <= body &&
        nameLength <= body - nameOffset) {
        if (const std::optional<std::string> name = Name(block, nameOffset, nameLength))
            record.typeName = *name;
    }
    // The object starts right after the class name, wherever the type name lies. For "Bitmap
    // Image" and "Paint.Picture" as written below, the class name is at 20 + 13 = 33 and the data
    // at 33 + 14 = 47.
    const std::size_t data = classOffset + classLength;
    if (data >= body)
        return fail(GXObjectError::NoData);
    record.stream.assign(block.begin() + static_cast<std::ptrdiff_t>(data),
                         block.begin() + static_cast<std::ptrdiff_t>(body));
    return record;
}

std::vector<std::uint8_t> GXWriteObjectRecord(const GXObjectRecord& record)
{
    std::string name = platform::Utf8ToAnsi(record.typeName), cls = platform::Utf8ToAnsi(record.progId);
    // Without a zero byte find gives npos and min picks the limit: a 300-byte name keeps 255
    // bytes, 256 with its zero. Cutting at an inner zero matters because the reader refuses a
    // class name that has one and ignores such a type name.
    name = name.substr(0, std::min(name.find('\0'), GX_OBJECT_MAX_NAME - 1));
    cls = cls.substr(0, std::min(cls.find('\0'), GX_OBJECT_MAX_CLASS - 1));
    const std::uint32_t n = static_cast<std::uint32_t>(name.size() + 1),
                        m = static_cast<std::uint32_t>(cls.size() + 1);
    std::vector<std::uint8_t> out;
    out.reserve(GX_OBJECT_HEADER + n + m + record.stream.size() + 4);
    Put16(out, GX_OBJECT_SIGNATURE);
    Put16(out, GX_OBJECT_HEADER);
    Put32(out, 2);
    Put16(out, n);
    Put16(out, m);
    Put16(out, GX_OBJECT_HEADER);
    Put16(out, GX_OBJECT_HEADER + n);
    Put16(out, 0xFFFF);
    Put16(out, 0xFFFF);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    out.insert(out.end(), cls.begin(), cls.end());
    out.push_back(0);
    out.insert(out.end(), record.stream.begin(), record.stream.end());
    Put32(out, 0);
    return out;
}

namespace {

void PutString(std::vector<std::uint8_t>& out, const std::string& s)
{
    // An empty string is a bare length of 0 with no zero byte after it; "Package" gives the length
    // 8, seven letters and a zero.
    if (s.empty()) {
        Put32(out, 0);
        return;
    }
    Put32(out, static_cast<std::uint32_t>(s.size() + 1));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

} // namespace

std::vector<std::uint8_t> GXWriteObjectStream(const std::string& progId,
                                              const std::vector<std::uint8_t>& native)
{
    std::vector<std::uint8_t> out;
    Put32(out, 0x0501);
    Put32(out, 2); // embedded
    std::string cls = platform::Utf8ToAnsi(progId);
    cls = cls.substr(0, std::min(cls.find('\0'), GX_OBJECT_MAX_CLASS - 1));
    PutString(out, cls);
    PutString(out, "");
    PutString(out, "");
    Put32(out, static_cast<std::uint32_t>(native.size()));
    out.insert(out.end(), native.begin(), native.end());
    Put32(out, 0x0501);
    Put32(out, 0); // no presentation
    return out;
}

std::optional<std::vector<std::uint8_t>> GXReadObjectStream(const std::vector<std::uint8_t>& s,
                                                            std::string* progId)
{
    std::size_t at = 0;
    // Compares with the size less n, not the sum of at and n, so a huge length from the data
    // cannot wrap.
    auto need = [&](std::size_t n) { return n <= s.size() && at <= s.size() - n; };
    auto u32 = [&](std::uint32_t& v) {
        if (!need(4))
            return false;
        v = U32(s, at);
        at += 4;
        return true;
    };
    auto str = [&](std::string* into) {
        std::uint32_t len = 0;
        if (!u32(len) || !need(len) || len > 0x10000)
            return false;
        // An empty class name leaves the caller's string as it was. A filled one stays filled even
        // when a later field is refused.
        if (into && len > 0)
            *into = platform::AnsiToUtf8(std::string(reinterpret_cast<const char*>(s.data() + at), len - 1));
        at += len;
        return true;
    };
    std::uint32_t version = 0, format = 0, size = 0;
    if (!u32(version) || !u32(format) || format != 2)
        return std::nullopt;
    // The fields have no fixed places: each call moves at forward, so this order must match the
    // writer's. The presentation after the native data is not read.
    if (!str(progId) || !str(nullptr) || !str(nullptr) || !u32(size) || !need(size))
        return std::nullopt;
    return std::vector<std::uint8_t>(s.begin() + static_cast<std::ptrdiff_t>(at),
                                     s.begin() + static_cast<std::ptrdiff_t>(at + size));
}
