// Expands untrusted bytes as a compressed distribution file: the result is exactly the size its
// header names, or a refusal with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "install/setup/szdd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    auto out = install::ExpandSzdd(std::span<const std::uint8_t>(data, size), &error);
    if (!out) {
        if (error.empty())
            std::abort();
        return 0;
    }
    std::size_t stated = std::size_t(data[10]) | std::size_t(data[11]) << 8 | std::size_t(data[12]) << 16 |
                         std::size_t(data[13]) << 24;
    if (out->size() != stated)
        std::abort();
    return 0;
}
