// Reads untrusted bytes as a program file and as a bare version block: either a version comes out
// or none, without a crash, a hang or a read outside the bytes. The same bytes, as a file on disk,
// are read as a program and as the companion file of a compressed program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include <unistd.h>

#include "install/setup/version_resource.h"

namespace {

// The bytes as a file of this process's own, removed at exit (the name outlives every destructor).
const std::filesystem::path& ScratchFile()
{
    static const std::filesystem::path* const path = [] {
        auto* made = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("version-resource-fuzz-" + std::to_string(::getpid()) + ".VER"));
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove(ScratchFile(), ec);
        });
        return made;
    }();
    return *path;
}

} // namespace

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

    const auto& file = ScratchFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // The companion's text comes from its first line of at most 99 characters.
    if (install::FileVersionText(file, file).size() > 99)
        std::abort();
    install::FileLanguage(file, file);
    return 0;
}
