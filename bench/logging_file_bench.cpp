// Logging-module files: converting a synthetic logged file of five-second block sets (36 broadband
// histories, 3 x 31 band histories, a broadband and 31 band distributions of 100 classes per set) into
// a profile and its companion totals, against one plain pass that reads the same bytes and decodes the
// same fields into plain arrays. Both are timed in the same iteration, in alternating order, and both
// results are checked whole against the digests of today's (bench/side_by_side.h); the counters give
// both times in milliseconds, their ratios, the bytes the converter read per byte of the file, and the
// peak memory the conversion added beside the bytes of the histories' own values. One conversion per
// process (the file is 155 MB): `make bench` runs the program several times.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "bench/conversion_memory.h"
#include "bench/side_by_side.h"
#include "import/convert_qm4942.h"
#include "platform/paths.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/tools/logging_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSets = 20000;
constexpr int kBands = 31;
constexpr int kClasses = 100;

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const fs::path& LoggedFile()
{
    static const fs::path path = [] {
        const fs::path out = platform::MakeTempFolder("bench") / "BENCH.S3";
        loggingfile::Options o;
        o.sets = kSets;
        o.bands = kBands;
        o.classes = kClasses;
        o.firstBand = 14;
        std::ofstream file(out, std::ios::binary);
        const std::string head = "ZR6150 QM4942 1 2 \r\nsynthetic\r\n\n" + loggingfile::SetupBlocks(o);
        file.write(head.data(), static_cast<std::streamsize>(head.size()));
        for (int i = 0; i < o.sets; ++i) {
            const std::string set = loggingfile::ResultBlocks(o, i) + loggingfile::EndOfSet();
            file.write(set.data(), static_cast<std::streamsize>(set.size()));
        }
        return out;
    }();
    return path;
}

// The plain pass: one read of the file in large pieces, a walk over the block header lines, and every
// field the converter reads decoded into plain arrays.
struct Plain {
    std::vector<double> broadband, bands;
    std::vector<std::uint32_t> classes;
    std::size_t sets = 0;

    static double Energy(const char* p)
    {
        std::int32_t n;
        double e;
        std::memcpy(&n, p, 4);
        std::memcpy(&e, p + 4, 8);
        return n && e > 0 ? 10 * std::log10(e / n) + 133.98 : -327.0;
    }
    static double Level(const char* p)
    {
        std::int16_t w;
        std::memcpy(&w, p, 2);
        return (w + 13398) * 0.01;
    }
    void Distribution(const char* p, std::size_t& length)
    {
        std::int16_t h[4];
        std::memcpy(h, p, 8);
        for (int i = h[1]; i <= h[2]; ++i) {
            std::uint16_t c;
            std::memcpy(&c, p + 8 + 2 * (i - h[1]), 2);
            classes.push_back(c);
        }
        length = 24 + 2 * static_cast<std::size_t>(h[2] - h[1] + 1);
    }
    void Block(const std::string& name, const char* d, std::size_t size)
    {
        if (name == "CBroadParam") {
            for (int r = 0; r < 2; ++r) {
                const char* rec = d + 126 * r;
                std::int32_t peaks;
                std::memcpy(&peaks, rec, 4);
                broadband.push_back(peaks);
                broadband.push_back(Level(rec + 4));
                for (std::size_t e : {6, 18, 30, 42, 62, 74, 94, 106})
                    broadband.push_back(Energy(rec + e));
                for (std::size_t l : {54, 56, 86, 88, 118, 120})
                    broadband.push_back(Level(rec + l));
            }
        } else if (name == "COctaveParam") {
            for (std::size_t k = 0; 6 + 16 * (k + 1) <= size; ++k) {
                bands.push_back(Energy(d + 6 + 16 * k));
                bands.push_back(Level(d + 6 + 16 * k + 12));
                bands.push_back(Level(d + 6 + 16 * k + 14));
            }
        } else if (name == "CBroadStat") {
            std::size_t length = 0;
            Distribution(d, length);
        } else if (name == "COctaveStat") {
            for (std::size_t at = 6; at < size;) {
                std::size_t length = 0;
                Distribution(d + at, length);
                at += length;
            }
        } else if (name == "CEOB") {
            ++sets;
        }
    }
    void Run(const fs::path& path)
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string bytes;
        std::size_t start = 0;
        char chunk[1 << 18];
        for (;;) {
            const std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
            bytes.erase(0, start);
            start = 0;
            bytes.append(chunk, got);
            // Whole blocks in the bytes held.
            for (;;) {
                const std::size_t brace = bytes.find('{', start);
                if (brace == std::string::npos || brace + 2 > bytes.size())
                    break;
                const std::size_t lineStart =
                    bytes.rfind('\n', brace) == std::string::npos ? 0 : bytes.rfind('\n', brace) + 1;
                const std::size_t length = std::strtoul(bytes.c_str() + brace - 10, nullptr, 10);
                if (brace + 2 + length + 4 > bytes.size())
                    break;
                std::string name =
                    bytes.substr(std::max(start, lineStart),
                                 bytes.find(' ', std::max(start, lineStart)) - std::max(start, lineStart));
                Block(name, bytes.data() + brace + 2, length);
                start = brace + 2 + length + 4;
            }
            if (got == 0)
                break;
        }
        std::fclose(f);
    }
};

// The digests of both sides' whole results on the file above (benchside::ValuesDigest of our
// collection; the plain arrays): a side that skipped part of its work gives another.
constexpr std::uint64_t kOursDigest = 0xb1c7295736da98e4;
constexpr std::uint64_t kPlainDigest = 0xea8769720c9fd27f;

void BM_ConvertLoggedFileAgainstPlainDecode(benchmark::State& state)
{
    const fs::path& path = LoggedFile();
    const double fileBytes = static_cast<double>(fs::file_size(path));
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    project.OnNewDocument();
    CMeasurementBucket* bucket = project.GetProjectRoot()->GetMeasurementBucket();

    // The plain pass reads and decodes 155 MB.
    benchside::SideBySide times(benchside::FloorMs(155e6));
    double readRatio = 0, addedMb = 0;
    auto ours = [&](benchside::Run& r) {
        const long before = PeakKb();
        r.Start();
        auto* collection = new CZRViewCollection(bucket, "6150", 307, 307);
        auto* info = new CMeasurementInfo();
        collection->SetMeasurementInfo(info);
        CConvertQM4942 convert;
        CInstrumentDoc* doc = convert.Convert(collection, info, path.string(), "BENCH.S3");
        benchmark::DoNotOptimize(doc);
        r.Stop();
        readRatio = static_cast<double>(convert.BytesRead()) / fileBytes;
        addedMb = static_cast<double>(PeakKb() - before) / 1024.0;
        // Our result: a profile of every set, every value as the converter gives it today.
        if (!doc || benchside::MostSamples(collection) < kSets)
            r.Fail("the file did not convert whole");
        else
            benchside::Expect(r, "the converted values", benchside::ValuesDigest(collection), kOursDigest);
        // Freed outside the timer, as the plain arrays are.
        delete collection;
    };
    auto plain = [&](benchside::Run& r) {
        auto result = std::make_unique<Plain>();
        r.Start();
        result->Run(path);
        benchmark::DoNotOptimize(result->classes.data());
        r.Stop();
        if (result->sets != static_cast<std::size_t>(kSets))
            r.Fail("the plain pass lost sets");
        benchside::Digest d;
        for (const auto* v : {&result->broadband, &result->bands}) {
            d.Number(v->size());
            for (double x : *v)
                d.Rounded(x, 3);
        }
        d.Number(result->classes.size()).Bytes(result->classes.data(), result->classes.size() * 4);
        benchside::Expect(r, "the plain arrays", d, kPlainDigest);
    };
    benchside::Compare(state, times, ours, plain);
    times.Report(state);
    state.counters["read_per_file_byte"] = readRatio;
    state.counters["file_mb"] = fileBytes / 1048576.0;
    // The histories' own values: 36 broadband and 3 x 31 band numbers and the start time per set.
    const double historyMb = kSets * (36.0 + 3 * kBands + 1) * 8 / 1048576.0;
    state.counters["history_mb"] = historyMb;
    // The distributions' own class counts: a broadband and one per band for every set.
    const double distributionMb = kSets * (1.0 + kBands) * kClasses * 4 / 1048576.0;
    state.counters["distribution_mb"] = distributionMb;
    state.counters["peak_added_mb"] = addedMb;
    state.counters["peak_per_own_bytes"] = addedMb / (historyMb + distributionMb);
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}
BENCHMARK(BM_ConvertLoggedFileAgainstPlainDecode)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
