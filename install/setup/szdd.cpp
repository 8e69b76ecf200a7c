/*
 * Recognises compressed data by its first bytes and expands it in memory in one pass. After the
 * header checks, flag bits choose between plain bytes and references into a ring window that
 * receives the output as well. Expansion stops exactly at the stated size, and a failure returns
 * no partial data.
 */
#include "install/setup/szdd.h"

#include <algorithm>
#include <array>

namespace install {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kWindow = 4096;
// One flag byte and eight two-byte references expand to at most 8 × 18 bytes.
constexpr std::size_t kMaxRatio = 9;

bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool IsSzdd(std::span<const std::uint8_t> data)
{
    return data.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), data.begin());
}

std::optional<std::vector<std::uint8_t>> ExpandSzdd(std::span<const std::uint8_t> data, std::string* error)
{
    if (!IsSzdd(data) || data.size() < kHeaderSize) {
        Fail(error, "not a compressed file");
        return std::nullopt;
    }
    if (data[8] != 'A') {
        Fail(error, "unknown compression method");
        return std::nullopt;
    }
    std::size_t size = std::size_t(data[10]) | std::size_t(data[11]) << 8 | std::size_t(data[12]) << 16 |
                       std::size_t(data[13]) << 24;
    std::size_t payload = data.size() - kHeaderSize;
    // Tested before the reserve, so a false header cannot claim gigabytes: 10 bytes of payload
    // allow at most 90.
    if (size > payload * kMaxRatio) {
        Fail(error, "the stated size is more than the data can hold");
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(size);
    std::array<std::uint8_t, kWindow> window;
    window.fill(' ');
    // Writing starts at 4080 in a window of blanks, so early references may name blanks that were
    // never written.
    std::size_t position = kWindow - 16;
    std::size_t in = kHeaderSize;
    auto put = [&](std::uint8_t byte) {
        out.push_back(byte);
        window[position] = byte;
        position = (position + 1) % kWindow;
    };
    while (out.size() < size && in < data.size()) {
        std::uint8_t flags = data[in++];
        for (int bit = 0; bit < 8 && out.size() < size && in < data.size(); ++bit) {
            if (flags & (1 << bit)) {
                put(data[in++]);
            } else {
                // Half a reference cannot be used; moving to the end stops both loops and leaves
                // the size check to report it.
                if (in + 1 >= data.size()) {
                    in = data.size();
                    break;
                }
                // The bytes 0x34 0x12 give position 0x134 and length 2 + 3 = 5.
                std::size_t from = data[in] | (std::size_t(data[in + 1] & 0xF0) << 4);
                std::size_t length = (data[in + 1] & 0x0F) + 3;
                in += 2;
                // Copied byte by byte because a reference may overlap its own output: one to the
                // byte just written repeats it.
                for (std::size_t i = 0; i < length && out.size() < size; ++i)
                    put(window[(from + i) % kWindow]);
            }
        }
    }
    if (out.size() < size) {
        Fail(error, "the compressed data ends early");
        return std::nullopt;
    }
    return out;
}

} // namespace install
