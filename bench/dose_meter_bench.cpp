// Decoding a dose meter's 64 KiB memory image (header, results, distribution, result items and 251
// records of profile samples) with a fresh decoder, beside a plain loop summing the same 16-bit
// words, alternating in the same iterations (bench/side_by_side.h). The image is decoded 10,000 times
// per measurement; the second measurement also reads every sample back. Each side's result is checked
// against the digest stored.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "comm/dose_meter_records.h"

namespace {
constexpr int kRecords = 256; // 64 KiB
constexpr int kRounds = 10000;

std::vector<std::uint8_t> Image()
{
    std::vector<std::uint8_t> image(kRecords * 256);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::uint8_t* h = image.data();
    std::memset(h, 0, 256);
    const std::uint8_t when[6] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x00};
    for (int at : {4, 16, 36})
        std::memcpy(h + at, when, 6);
    std::memcpy(h + 22, "000042", 6);
    h[158] = 3, h[161] = 1, h[165] = 85;
    h[2] = (251 * 128) & 0xFF, h[3] = (251 * 128) >> 8; // the profile's length in samples
    for (int i = 0; i < 32; ++i)                        // result items of every kind
        image[4 * 256 + 6 * i] = static_cast<std::uint8_t>(i % 3 == 0 ? 3 : i % 3 == 1 ? 7 : 9);
    return image;
}

const std::vector<std::uint8_t> g_image = Image();

// The plain loop: the image's 16-bit words summed, 10,000 times.
std::uint32_t SumWords()
{
    std::uint32_t total = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::uint32_t sum = 0;
        benchmark::ClobberMemory(); // the image read again in every round
        const std::uint8_t* p = g_image.data();
        for (std::size_t i = 0; i < g_image.size(); i += 2)
            sum += static_cast<std::uint32_t>(p[i] | p[i + 1] << 8);
        benchmark::DoNotOptimize(sum);
        total += sum;
    }
    return total;
}

// The digests of each side's whole result over its 10,000 rounds (each round's entry count, and with
// READ each round's sum of the entries read back; the plain loop's sums).
constexpr std::uint64_t kDecodeDigest = 0x4e440a7543f41e25;
constexpr std::uint64_t kEntriesDigest = 0xb71eaf345ce12ca5;
constexpr std::uint64_t kPlainDigest = 0x1dfd68a79828fd58;

// Our decoding (READ: with every profile sample read back as an entry, what the converter does)
// beside the plain loop, alternating in the same iterations.
void DecodeAgainstSumWords(benchmark::State& state, bool read, std::uint64_t stored)
{
    // 10,000 sums of 32,768 words, a step a sum (the 64 KiB image stays in the cache, where the memory's
    // rate does not bound the reading).
    benchside::SideBySide times(benchside::FloorMs(0, 10000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            benchside::Digest d;
            r.Start();
            for (int round = 0; round < kRounds; ++round) {
                C832XRecordDecoder decoder;
                for (int rec = 0; rec < kRecords; ++rec)
                    decoder.DecodeRecord(rec + 1, 256, g_image.data() + 256 * rec);
                d.Number(decoder.EntryCount());
                if (read) {
                    C832XRecordDecoder::Entry entry;
                    float sum = 0;
                    for (bool more = decoder.RewindEntries() && decoder.GetNextEntry(entry); more;
                         more = decoder.GetNextEntry(entry))
                        sum += entry.value + entry.flag2;
                    d.Number(sum);
                }
            }
            r.Stop();
            benchside::Expect(r, read ? "the entries read back" : "the decoded images", d, stored);
        },
        [&](benchside::Run& r) {
            r.Start();
            const std::uint32_t total = SumWords();
            r.Stop();
            benchside::Expect(r, "the plain sums", benchside::Digest().Number(total), kPlainDigest);
        });
    times.Report(state);
}

void BM_DecodeImageAgainstSumWords(benchmark::State& state)
{
    DecodeAgainstSumWords(state, false, kDecodeDigest);
}
BENCHMARK(BM_DecodeImageAgainstSumWords)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_DecodeImageAndReadEntriesAgainstSumWords(benchmark::State& state)
{
    DecodeAgainstSumWords(state, true, kEntriesDigest);
}
BENCHMARK(BM_DecodeImageAndReadEntriesAgainstSumWords)->Unit(benchmark::kMillisecond)->Iterations(9);
} // namespace
