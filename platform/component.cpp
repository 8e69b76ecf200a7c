/*
 * Converts class ids to text and back, and variant values between types. Parse accepts what
 * ToString writes and gives the same id again. The variant conversions choose by the type tag,
 * write their output only on success and report failure by status. ToShort goes through ToLong and
 * so shares its rounding and checks.
 */
#include "platform/component.h"

#include <cstdio>
#include <limits>

namespace platform {

std::string Guid::ToString() const
{
    // The text takes 38 characters and a terminating zero.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2], data4[3],
                  data4[4], data4[5], data4[6], data4[7]);
    return text;
}

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<Guid> Guid::Parse(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::uint8_t bytes[16];
    int n = 0;
    // Each pass reads two digits. Every group between dashes has an even number of digits, so k +
    // 1 stays inside the group, and the 32 digits fill exactly 16 bytes.
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (k == 8 || k == 13 || k == 18 || k == 23) continue;
        int hi = HexDigit(text[k]), lo = HexDigit(text[k + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        ++k;
    }
    Guid g;
    // The text has the highest digits first, so the fields are put together by value, whatever the
    // machine's byte order: "00020400" gives 0x00020400.
    g.data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int k = 0; k < 8; ++k) g.data4[k] = bytes[8 + k];
    return g;
}

HRESULT Variant::ToDouble(double& out) const
{
    switch (type) {
    case VarType::R8: out = d; return S_OK;
    case VarType::I2:
    case VarType::I4:
    case VarType::Bool: out = i; return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT Variant::ToLong(std::int32_t& out) const
{
    switch (type) {
    case VarType::I2:
    case VarType::I4:
    case VarType::Bool: out = i; return S_OK;
    case VarType::R8: {
        if (!std::isfinite(d)) return DISP_E_OVERFLOW;
        // The range is checked after rounding. In the default rounding mode halves go to the even
        // neighbour: 2.5 gives 2, 2147483647.4 still fits, and 2147483647.5 becomes 2147483648 and
        // overflows.
        double r = std::nearbyint(d);
        if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
            return DISP_E_OVERFLOW;
        out = static_cast<std::int32_t>(r);
        return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT Variant::ToShort(std::int16_t& out) const
{
    std::int32_t v = 0;
    HRESULT hr = ToLong(v);
    if (hr != S_OK) return hr;
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        return DISP_E_OVERFLOW;
    out = static_cast<std::int16_t>(v);
    return S_OK;
}

HRESULT Variant::ToBool(bool& out) const
{
    switch (type) {
    case VarType::I2:
    case VarType::I4:
    case VarType::Bool: out = i != 0; return S_OK;
    case VarType::R8:
        // NaN compares unequal to 0.0 and would otherwise read as true; infinities do give true.
        if (std::isnan(d)) return DISP_E_OVERFLOW;
        out = d != 0.0;
        return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT Variant::ToText(std::string& out) const
{
    if (type != VarType::Str) return DISP_E_TYPEMISMATCH;
    out = s;
    return S_OK;
}

} // namespace platform
