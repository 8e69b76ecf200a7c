/*
 * Keeps one typed value as the bytes a property set stores and converts to and from them. FormOf
 * sorts the types by how their length is found, and Set, Get and ReadFromStream build on that. Set
 * takes the counts in memory as given, while ReadFromStream checks each against the stream and the
 * budget before it copies the value in one piece.
 */
#include "project/property.h"

#include <cstring>
#include <new>

#include "platform/exceptions.h"

namespace {

// A fixed element has its length from the type alone. A counted one starts with a 32-bit count of
// bytes, a wide one with a count of 16-bit units; none marks a type that is not supported.
enum class Form { none, fixed, counted, wide };

struct ElementForm {
    Form form;
    std::uint32_t size; // bytes of a fixed element
};

// The stored form of one element of a base type.
ElementForm FormOf(std::uint32_t baseType)
{
    switch (baseType) {
    case VT_EMPTY:
        // Size 0 still counts as supported, so an empty property can be written as its bare type
        // word.
        return {Form::fixed, 0};
    case VT_I2:
    case VT_BOOL:
        return {Form::fixed, 2};
    case VT_I4:
    case VT_R4:
        return {Form::fixed, 4};
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_FILETIME:
        return {Form::fixed, 8};
    case VT_CLSID:
        return {Form::fixed, 16};
    case VT_BSTR:
    case VT_LPSTR:
        return {Form::counted, 0};
    case VT_LPWSTR:
        return {Form::wide, 0};
    default:
        if ((baseType >= VT_BLOB && baseType <= VT_CF) || (baseType >= 73 && baseType <= 75))
            return {Form::counted, 0};
        return {Form::none, 0};
    }
}

ElementForm FormOfType(std::uint32_t type)
{
    // Without the vector bit, 0x101E becomes 30, VT_LPSTR. Other high bits stay and make the type
    // unsupported.
    return FormOf(type & ~std::uint32_t(VT_VECTOR));
}

bool IsCharStringType(std::uint32_t type)
{
    return type == VT_BSTR || type == VT_LPSTR || (type >= VT_STREAM && type <= VT_STORED_OBJECT);
}

std::uint32_t LoadDword(const std::uint8_t* p)
{
    // Copied rather than read through a cast pointer, because a count after a string of odd length
    // is not aligned.
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Bytes of the stored form at `value` (in memory, from the program itself).
std::size_t MemoryValueLength(std::uint32_t type, const std::uint8_t* value)
{
    // No end of the memory is known here, so the caller has to pass a complete stored form. A
    // vector of two VT_LPSTR with counts 3 and 5 gives 4 + (4 + 3) + (4 + 5) = 20 bytes.
    ElementForm form = FormOfType(type);
    std::size_t count = 1, length = 0;
    if (type & VT_VECTOR) {
        count = LoadDword(value);
        length = 4;
    }
    if (form.form == Form::fixed)
        return length + count * form.size;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t n = LoadDword(value + length);
        length += 4 + (form.form == Form::wide ? 2 * n : n);
    }
    return length;
}

bool ReadExactly(platform::ByteStream& stream, void* buffer, std::size_t size)
{
    return size == 0 || stream.Read(buffer, size) == size;
}

} // namespace

CProperty::CProperty(std::uint32_t id, const void* value, std::uint32_t type)
{
    Set(id, value, type);
}

bool CProperty::IsSupportedType(std::uint32_t type)
{
    return FormOfType(type).form != Form::none;
}

bool CProperty::Set(std::uint32_t id, const void* value, std::uint32_t type)
{
    m_id = id;
    return Set(value, type);
}

bool CProperty::Set(const void* value, std::uint32_t type)
{
    // The type is replaced before any check, so a failed call leaves the new type without a value.
    // The value passed must not point into this property's own bytes, which are cleared next.
    m_type = type;
    m_value.clear();
    if (!value || type == VT_EMPTY)
        return true;
    if (!IsSupportedType(type))
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    if (!(type & VT_VECTOR) && IsCharStringType(type)) {
        // The count includes the terminating zero: "ab" is stored as count 3 and three bytes, 7 in
        // all.
        std::uint32_t count = static_cast<std::uint32_t>(std::strlen(static_cast<const char*>(value)) + 1);
        m_value.resize(4 + count);
        std::memcpy(m_value.data(), &count, 4);
        std::memcpy(m_value.data() + 4, bytes, count);
    } else if (type == VT_LPWSTR) {
        const auto* wide = static_cast<const char16_t*>(value);
        // Starting at 1 counts the terminator too: u"ab" ends with count 3, which makes 4 + 6 = 10
        // bytes.
        std::uint32_t count = 1;
        while (wide[count - 1])
            ++count;
        m_value.resize(4 + 2 * std::size_t(count));
        std::memcpy(m_value.data(), &count, 4);
        std::memcpy(m_value.data() + 4, wide, 2 * std::size_t(count));
    } else {
        m_value.assign(bytes, bytes + MemoryValueLength(type, bytes));
    }
    return true;
}

const void* CProperty::Get(std::uint32_t* length) const
{
    if (m_value.empty() || (m_type & VT_VECTOR))
        return nullptr;
    ElementForm form = FormOfType(m_type);
    std::uint32_t size = 0;
    const std::uint8_t* result = m_value.data();
    switch (form.form) {
    case Form::none:
        return nullptr;
    case Form::fixed:
        size = form.size;
        break;
    case Form::wide:
        // The count is in 16-bit units and the reported length in bytes, terminator included: 6
        // for u"ab".
        size = 2 * LoadDword(m_value.data());
        result += 4;
        break;
    case Form::counted:
        size = LoadDword(m_value.data());
        // Blobs give their whole stored form, count included; the other counted types the bytes
        // after the count.
        if (m_type != VT_BLOB && m_type != VT_BLOB_OBJECT && m_type != 75)
            result += 4;
        break;
    }
    if (length)
        *length = size;
    return result;
}

bool CProperty::WriteToStream(platform::ByteStream& stream) const
{
    if (!IsSupportedType(m_type))
        return false;
    try {
        stream.Write(&m_type, 4);
        stream.Write(m_value.data(), m_value.size());
        static const std::uint8_t zeros[4] = {};
        // Pads the value alone, as the type word already takes 4 bytes. A value of 7 bytes gets
        // one zero, one of 8 gets none.
        if (m_value.size() % 4)
            stream.Write(zeros, 4 - m_value.size() % 4);
    } catch (const platform::Exception&) {
        return false;
    }
    return true;
}

bool CProperty::ReadFromStream(platform::ByteStream& stream)
{
    PropertyReadContext context{stream.BytesLeft()};
    return ReadFromStream(stream, context);
}

bool CProperty::ReadFromStream(platform::ByteStream& stream, PropertyReadContext& context)
{
    m_value.clear();
    if (!ReadExactly(stream, &m_type, 4))
        return context.Fail(PropertyError::shortRead);
    if (!context.Charge(4))
        return false;
    // An unsupported type leaves m_type set and the value empty; CPropertySection keeps such a
    // property and reads on.
    ElementForm form = FormOfType(m_type);
    if (form.form == Form::none)
        return context.Fail(PropertyError::unsupportedType);

    // Work out the value's length element by element; every count is checked against the bytes
    // left before it is used.
    const std::uint64_t start = stream.GetPosition();
    // Measured after the type word. A vector's count is part of the value, so it lies within these
    // bytes and within the length.
    const std::uint64_t left = stream.BytesLeft();
    std::uint64_t count = 1, length = 0;
    if (m_type & VT_VECTOR) {
        std::uint32_t vectorCount = 0;
        if (!ReadExactly(stream, &vectorCount, 4))
            return context.Fail(PropertyError::shortRead);
        count = vectorCount;
        length = 4;
    }
    if (form.form == Form::fixed) {
        length += count * form.size;
    } else {
        // Every counted element takes at least its count word.
        if (count > (left - length) / 4)
            return context.Fail(PropertyError::shortRead);
        // Tested before the loop, so that a large count is refused without visiting its elements
        // once the budget is too small.
        if (length + 4 * count > context.budget)
            return context.Fail(PropertyError::overlapping);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t n = 0;
            // Only the count words are read in this pass; the seek jumps over each element's
            // contents to the next count.
            stream.Seek(start + length);
            if (!ReadExactly(stream, &n, 4))
                return context.Fail(PropertyError::shortRead);
            length += 4 + (form.form == Form::wide ? 2 * std::uint64_t(n) : n);
            // Tested on each pass, so the next seek cannot go past the end of the stream.
            if (length > left)
                return context.Fail(PropertyError::shortRead);
        }
    }
    if (length > left)
        return context.Fail(PropertyError::shortRead);
    // Charged before the buffer is allocated, which keeps its size within the remaining budget.
    if (!context.Charge(length))
        return false;
    stream.Seek(start);
    std::vector<std::uint8_t> value(length);
    if (!ReadExactly(stream, value.data(), value.size()))
        return context.Fail(PropertyError::shortRead);
    // Stored only after a complete read, so a failure leaves the value empty and never half
    // filled.
    m_value = std::move(value);
    return true;
}
