// Helpers of the grid engine tests: pinned faces and density, installed serialisers, byte builders
// and archive round trips.
#pragma once

#include <cstdint>
#include <string>

#include "grid/features/gx_param_copy.h"
#include "grid/engine/gx_font.h"
#include "grid/engine/gx_library_state.h"
#include "grid/engine/gx_platform_hooks.h"
#include "platform/archive.h"
#include "platform/byte_stream.h"
#include "platform/sys_colors.h"

namespace grid_test {

// A fixed screen: 96 dpi and a small face list; the serialisers installed; classic colours.
inline void PinGridEnvironment()
{
    GXScreenDpiHook() = [] { return GXScreenDpi{96, 96}; };
    GXFaceListHook() = [] {
        return std::vector<GXFaceInfo>{
            {"Arial", "Western", 0, 34, 4},
            {"Arial", "Greek", 161, 34, 4},
            {"Courier New", "Western", 0, 49, 4},
            {"Times New Roman", "Western", 0, 18, 4},
        };
    };
    platform::ResetSysColors();
    GXResetFontFaceTable();
    CGXLibraryState* state = GXGetLibraryState();
    state->InstallGridDocSerialize();
    GXInstallParamCopyOperator(); // styles maps copy themselves through it
    state->UpdateSysColors();
}

class Bytes {
public:
    Bytes& u8(std::uint8_t v)
    {
        m_bytes.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return raw(&v, 2); }
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    // The archive's short string form.
    Bytes& str(const std::string& s)
    {
        u8(static_cast<std::uint8_t>(s.size()));
        m_bytes += s;
        return *this;
    }
    Bytes& bytes(const std::string& s)
    {
        m_bytes += s;
        return *this;
    }
    const std::string& get() const { return m_bytes; }

private:
    Bytes& raw(const void* p, std::size_t n)
    {
        m_bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string m_bytes;
};

template <class F> std::string Store(F&& write)
{
    platform::MemoryStream stream;
    {
        platform::Archive ar(stream, platform::Archive::store);
        write(ar);
        ar.Flush();
    }
    return stream.ToString();
}

template <class F> void Load(const std::string& bytes, F&& read)
{
    platform::MemoryStream stream(bytes);
    platform::Archive ar(stream, platform::Archive::load);
    read(ar);
}

inline std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The cause of the archive exception that reading bytes raises, or none.
template <class F> int LoadCause(const std::string& bytes, F&& read)
{
    try {
        Load(bytes, read);
    } catch (const platform::ArchiveException& e) {
        return e.m_cause;
    }
    return platform::ArchiveException::none;
}

} // namespace grid_test
