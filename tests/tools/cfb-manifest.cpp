// cfb-manifest FILE...: one line per stream of each compound file, sorted by path:
// file name<TAB>stream path (storages joined by '/')<TAB>size<TAB>SHA-256 of the bytes (hex).
// Exits with 1 and a message on standard error when a file cannot be read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/compound_file.h"
#include "tests/tools/tool_options.h"

namespace {

// Computes the SHA-256 digest of every stream in the compound files named on the command line and
// prints one sorted line per stream. For each file, a recursive walk goes down through the
// storages, feeds each stream piece by piece to a hash object of its own and collects the results.
// Lines are printed only when the whole file has been walked. A file that fails is reported and
// the next one is still tried, but the exit status stays 1.
class Sha256 {
public:
    // Input may come in pieces of any size, and a partly filled block waits for the next call.
    // With 60 bytes waiting and 10 arriving, 4 complete the block and 6 begin the next one. A full
    // block is emptied at once, so there is always room to take at least one byte.
    void Update(const std::uint8_t* data, std::size_t size)
    {
        m_length += size;
        while (size > 0) {
            std::size_t take = std::min(size, 64 - m_fill);
            std::memcpy(m_block + m_fill, data, take);
            m_fill += take;
            data += take;
            size -= take;
            if (m_fill == 64) {
                Compress(m_block);
                m_fill = 0;
            }
        }
    }

    // Pads the message through Update and so changes the state. Call it once, after the last data;
    // another message needs a new object.
    std::string HexDigest()
    {
        // Taken before the padding, because Update adds the padding bytes to m_length too.
        std::uint64_t bits = m_length * 8;
        std::uint8_t pad = 0x80;
        Update(&pad, 1);
        std::uint8_t zero = 0;
        // Leaves 8 bytes of the block for the length. A message of 60 bytes stands at 61 after the
        // 0x80, so the zeros first finish that block and then fill 56 bytes of another.
        while (m_fill != 56)
            Update(&zero, 1);
        std::uint8_t len[8];
        // The length goes in with its highest byte first: 3 bytes are 24 bits, which puts 24 in
        // len[7] and zeros before it.
        for (int i = 0; i < 8; ++i)
            len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        Update(len, 8);
        std::string hex;
        char buf[9];
        for (std::uint32_t v : m_h) {
            // Leading zeros are kept, so the digest is always 64 characters long.
            std::snprintf(buf, sizeof buf, "%08x", v);
            hex += buf;
        }
        return hex;
    }

private:
    // n must be from 1 to 31, since a shift by 32 is undefined. The calls here use 2 to 25.
    static std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void Compress(const std::uint8_t* p)
    {
        static const std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        // The words are read with the highest byte first, whatever the machine's byte order. The
        // casts keep the shift of the top byte out of signed int.
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 |
                   std::uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4], f = m_h[5], g = m_h[6],
                      h = m_h[7];
        for (int i = 0; i < 64; ++i) {
            // Both sums use the values from before this round, so they are formed before the
            // variables move along from h down to a.
            std::uint32_t t1 =
                h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding to the former state, not replacing it, makes the digest depend on every earlier
        // block.
        m_h[0] += a;
        m_h[1] += b;
        m_h[2] += c;
        m_h[3] += d;
        m_h[4] += e;
        m_h[5] += f;
        m_h[6] += g;
        m_h[7] += h;
    }

    std::uint32_t m_h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t m_block[64] = {};
    std::size_t m_fill = 0;
    std::uint64_t m_length = 0;
};

struct Line {
    std::string path;
    std::uint64_t size;
    std::string digest;
};

// The prefix is empty or ends in a slash, so "A/" and an element "B" give "A/B". The first failure
// stops the walk at every level, and the caller must then drop the lines gathered so far.
bool Walk(platform::CompoundStorage& storage, const std::string& prefix, std::vector<Line>& lines,
          std::string& error)
{
    std::vector<platform::ElementStat> elements;
    if (platform::StorageFailed(storage.EnumElements(&elements)))
        return false;
    for (const auto& e : elements) {
        std::string path = prefix + e.name;
        if (e.type == platform::STGTY_STORAGE) {
            std::shared_ptr<platform::CompoundStorage> sub;
            platform::StorageStatus s =
                storage.OpenStorage(e.name, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &sub);
            if (platform::StorageFailed(s)) {
                error = path + ": cannot open storage";
                return false;
            }
            if (!Walk(*sub, path + "/", lines, error))
                return false;
            continue;
        }
        std::shared_ptr<platform::CompoundStream> stream;
        if (platform::StorageFailed(
                storage.OpenStream(e.name, platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream))) {
            error = path + ": cannot open stream";
            return false;
        }
        Sha256 sha;
        std::vector<std::uint8_t> buffer(1 << 20);
        std::uint64_t total = 0;
        for (;;) {
            std::size_t read = 0;
            if (platform::StorageFailed(stream->ReadBytes(buffer.data(), buffer.size(), &read))) {
                error = path + ": read error";
                return false;
            }
            // Only a read of zero bytes ends the stream; a short read just goes round again. An
            // empty stream still gets a line, with size 0 and the digest of no data.
            if (read == 0)
                break;
            sha.Update(buffer.data(), read);
            total += read;
        }
        lines.push_back({path, total, sha.HexDigest()});
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: cfb-manifest FILE...\n"
                                 "Lists every stream of each compound file with its size and digest.\n";
    if (const int status = tooloptions::Check(argc, argv, kUsage); status >= 0)
        return status;
    if (argc < 2)
        return tooloptions::Usage(kUsage);
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        std::shared_ptr<platform::CompoundStorage> root;
        std::string error;
        platform::StorageStatus s = platform::OpenCompoundFile(
            argv[i], platform::STGM_READ | platform::STGM_SHARE_DENY_WRITE, &root, &error);
        if (platform::StorageFailed(s)) {
            const char* name = platform::StorageStatusName(s);
            std::fprintf(stderr, "%s: %s (%s)\n", argv[i], error.c_str(), name ? name : "error");
            result = 1;
            continue;
        }
        std::vector<Line> lines;
        // Nothing of this file has been printed yet, so a failure leaves no partial list on
        // standard output.
        if (!Walk(*root, "", lines, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
            result = 1;
            continue;
        }
        // Sorting makes the output independent of the order in which the storage lists its
        // elements.
        std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.path < b.path; });
        // The folder is dropped, so the same files listed from different places give the same
        // lines.
        std::string file = std::filesystem::path(argv[i]).filename().string();
        for (const auto& l : lines)
            std::printf("%s\t%s\t%llu\t%s\n", file.c_str(), l.path.c_str(),
                        static_cast<unsigned long long>(l.size), l.digest.c_str());
    }
    return result;
}
