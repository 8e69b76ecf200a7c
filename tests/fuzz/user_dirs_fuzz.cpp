// Reads untrusted bytes as a user-dirs.dirs text: a documents folder named is a full path of UTF-8
// without a control character (C0, DEL, C1), and a refused name gives none and says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/user_dirs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::DocumentsDirValue value = platform::DocumentsDirLine(text, "/home/user");
    if (value.refused && (value.folder || value.why.empty()))
        std::abort();
    if (value.folder) {
        const std::string path = value.folder->string();
        if (path.empty() || path.front() != '/')
            std::abort();
        for (std::size_t i = 0; i < path.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(path[i]);
            if (c < 0x20 || c == 0x7f)
                std::abort();
            // Every byte past ASCII belongs to a whole UTF-8 character; none is one of U+0080..U+009F.
            if (c >= 0x80) {
                const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
                if (length == 0 || i + length > path.size() || (c == 0xC2 && static_cast<unsigned char>(path[i + 1]) < 0xA0))
                    std::abort();
                for (std::size_t k = 1; k < length; ++k)
                    if ((static_cast<unsigned char>(path[i + k]) & 0xC0) != 0x80)
                        std::abort();
                i += length - 1;
            }
        }
    }
    return 0;
}
