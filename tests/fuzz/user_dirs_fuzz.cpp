// Reads untrusted bytes as a user-dirs.dirs text: a documents folder named is a full path without a
// control character, and a refused name gives none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/user_dirs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::DocumentsDirValue value = platform::DocumentsDirLine(text, "/home/user");
    if (value.refused && value.folder)
        std::abort();
    if (value.folder) {
        const std::string path = value.folder->string();
        if (path.empty() || path.front() != '/')
            std::abort();
        for (const char c : path)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                std::abort();
    }
    return 0;
}
