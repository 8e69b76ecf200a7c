// Decoding a dose meter's 64 KiB memory image (header, results, distribution, result items and 251
// records of profile samples) with a fresh decoder, beside a plain loop summing the same 16-bit
// words, in the same run. The image is decoded 10,000 times per measurement; the second measurement
// also reads every sample back.
#include <benchmark/benchmark.h>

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
    for (int i = 0; i < 32; ++i) // result items of every kind
        image[4 * 256 + 6 * i] = static_cast<std::uint8_t>(i % 3 == 0 ? 3 : i % 3 == 1 ? 7 : 9);
    return image;
}

const std::vector<std::uint8_t> g_image = Image();

void BM_DecodeImage(benchmark::State& state)
{
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            C832XRecordDecoder decoder;
            for (int r = 0; r < kRecords; ++r)
                decoder.DecodeRecord(r + 1, 256, g_image.data() + 256 * r);
            benchmark::DoNotOptimize(decoder.EntryCount());
        }
    }
}
BENCHMARK(BM_DecodeImage)->Unit(benchmark::kMillisecond);

// The same, with every profile sample read back as an entry (what the converter does).
void BM_DecodeImageAndReadEntries(benchmark::State& state)
{
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            C832XRecordDecoder decoder;
            for (int r = 0; r < kRecords; ++r)
                decoder.DecodeRecord(r + 1, 256, g_image.data() + 256 * r);
            C832XRecordDecoder::Entry entry;
            float sum = 0;
            for (bool more = decoder.RewindEntries() && decoder.GetNextEntry(entry); more; more = decoder.GetNextEntry(entry))
                sum += entry.value + entry.flag2;
            benchmark::DoNotOptimize(sum);
        }
    }
}
BENCHMARK(BM_DecodeImageAndReadEntries)->Unit(benchmark::kMillisecond);

void BM_SumWordsBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::uint32_t sum = 0;
            const std::uint8_t* p = g_image.data();
            benchmark::DoNotOptimize(p);
            for (std::size_t i = 0; i < g_image.size(); i += 2)
                sum += static_cast<std::uint32_t>(p[i] | p[i + 1] << 8);
            benchmark::DoNotOptimize(sum);
        }
    }
}
BENCHMARK(BM_SumWordsBaseline)->Unit(benchmark::kMillisecond);
} // namespace
