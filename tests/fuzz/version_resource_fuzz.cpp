// Reads untrusted bytes as a program file and as a bare version block: either a version comes out
// or none, without a crash, a hang or a read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "install/setup/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    if (auto block = install::FindVersionBlock(bytes)) {
        if (block->size() > size)
            std::abort(); // the block is a part of the file
        if (auto info = install::ParseVersionBlock(*block))
            if (install::VersionText(*info).size() != 23)
                std::abort(); // four five-digit fields and three commas
    }
    install::ParseVersionBlock(bytes);
    return 0;
}
