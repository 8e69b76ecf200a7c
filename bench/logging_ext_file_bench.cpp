// Extended logging files: converting a synthetic file of 100,000 record sets, each with ten fast
// samples and 31 bands, into a profile, its fast-logged profile and the totals, against a plain pass
// that does the same work by hand. Both sides start from the file on disk (in the page cache), read
// it inside the timer, allocate and first touch their output inside the timer, and compute the same
// results: the sets counted, every record decoded into arrays, and the totals of the histories (the
// energy mean, the largest and the smallest value of every broadband and band history). Both are
// timed in the same iteration, in alternating order, and both results are checked whole against the
// digests stored of today's (bench/side_by_side.h); the counters give the first conversion in the process
// (cold) and the median of the seven others with their ratios, also of the processor time each used (steadier
// on a busy machine). Further, the fresh pages each side touched in the last iteration, and the peak
// memory the first conversion added beside the bytes of the histories' values.
// Both sides meet the same pages (benchside::KeepHeap): the warm figures touch no fresh page, the cold
// ones start both sides on fresh pages.
#include <benchmark/benchmark.h>

#include <sys/resource.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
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
#include "import/convert_qm4942_ext.h"
#include "platform/paths.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/param_desc.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/tools/logging_ext_file.h"
#include "values/level_code.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSets = 100000;
constexpr int kBands = 31;
constexpr int kFast = 10;

// The pages this thread has touched for the first time so far (minor page faults).
long FreshPages()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

loggingext::Options BenchOptions()
{
    loggingext::Options o;
    o.sets = kSets;
    o.bands = kBands;
    o.firstBand = 14;
    o.fast = kFast;
    o.duration = 1;
    o.step = 1;
    o.b1 = 1;
    o.s1 = 1;
    o.broadStat = o.octaveStat = false;
    return o;
}

const fs::path& ExtFile()
{
    static const fs::path path = [] {
        const fs::path out = platform::MakeTempFolder("bench") / "BENCH.S1D";
        const loggingext::Options o = BenchOptions();
        std::ofstream file(out, std::ios::binary);
        const std::string head = "ZR6150 QM4942 1 2 \n" + loggingext::Setup(o);
        file.write(head.data(), static_cast<std::streamsize>(head.size()));
        for (int i = 0; i < o.sets; ++i) {
            const std::string set = loggingext::Set(o, i);
            file.write(set.data(), static_cast<std::streamsize>(set.size()));
        }
        return out;
    }();
    return path;
}

// The plain pass: the file read in large pieces, the record header lines walked once to count the
// sets and once more to decode every record the converter reads into plain arrays.
struct Plain {
    std::vector<double> times, broadband, bands, fast, totals;
    std::size_t sets = 0;

    static double Level(const char* p)
    {
        std::int16_t w;
        std::memcpy(&w, p, 2);
        return (w + 13398) * 0.01;
    }
    static std::int32_t Long(const char* p)
    {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    template <class F> static void Walk(const std::string& bytes, F&& record)
    {
        std::size_t at = bytes.find('\n') + 1;
        while (at < bytes.size()) {
            const std::size_t lf = bytes.find('\n', at);
            if (lf == std::string::npos)
                break;
            const std::size_t blank = bytes.find(' ', at);
            const std::size_t length = std::strtoul(bytes.c_str() + blank + 3, nullptr, 10);
            record(std::string_view(bytes).substr(at, blank - at), bytes.data() + lf + 1, length);
            at = lf + 1 + length;
        }
    }
    void Run(const fs::path& path)
    {
        std::string bytes;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        char chunk[1 << 18];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.append(chunk, got);
        std::fclose(f);
        Walk(bytes, [&](std::string_view name, const char*, std::size_t) { sets += name == "E"; });
        times.reserve(sets);
        broadband.reserve(sets * 34);
        bands.reserve(sets * kBands);
        fast.reserve(sets * kFast);
        Walk(bytes, [&](std::string_view name, const char* d, std::size_t size) {
            if (name == "AUX") {
                times.push_back(Long(d + 4));
                broadband.push_back(Long(d));
                broadband.push_back(Level(d + 14));
            } else if (name == "BP") {
                for (int r = 0; r < 2; ++r) {
                    broadband.push_back(Long(d + 46 * r));
                    for (std::size_t o : {4, 6, 8, 10, 12, 14, 16, 22, 24, 26, 28, 34, 36, 38, 40})
                        broadband.push_back(Level(d + 46 * r + o));
                }
            } else if (name == "O") {
                for (std::size_t j = 0; 3 + 2 * j + 2 <= size; ++j)
                    bands.push_back(Level(d + 3 + 2 * j));
            } else if (name == "I") {
                for (std::size_t k = 0; 2 + 2 * k + 2 <= size; ++k)
                    fast.push_back(Level(d + 2 + 2 * k));
            }
        });
        // The totals: energy mean, largest and smallest of every history (a column of the arrays).
        auto columns = [&](const std::vector<double>& values, std::size_t width) {
            if (width == 0 || values.size() < width)
                return;
            const std::size_t rows = values.size() / width;
            for (std::size_t c = 0; c < width; ++c) {
                double energy = 0, most = -1e9, least = 1e9;
                for (std::size_t r = 0; r < rows; ++r) {
                    const double v = values[r * width + c];
                    energy += LevelCodeToRatio(static_cast<std::int16_t>(std::lround(v * 100.0)));
                    most = std::max(most, v);
                    least = std::min(least, v);
                }
                totals.push_back(RatioToLevelCode(energy / static_cast<double>(rows)) * 0.01);
                totals.push_back(most);
                totals.push_back(least);
            }
        };
        totals.reserve(3 * (34 + kBands));
        columns(broadband, sets ? broadband.size() / sets : 0);
        columns(bands, kBands);
    }
};

// The digests of both sides' whole results on the file above (benchside::ValuesDigest of our
// collection; the plain arrays): a side that skipped part of its work gives another.
constexpr std::uint64_t kOursDigest = 0xe49f64717efde6f7;
constexpr std::uint64_t kPlainDigest = 0xed654eaa9d0753d2;

void BM_ConvertExtendedFileAgainstPlainDecode(benchmark::State& state)
{
    benchside::KeepHeap();
    const fs::path& path = ExtFile();
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    project.OnNewDocument();
    CMeasurementBucket* bucket = project.GetProjectRoot()->GetMeasurementBucket();

    // The plain pass decodes 100,000 sets into 61 MB of arrays.
    benchside::SideBySide times(benchside::FloorMs(61e6));
    double addedMb = -1, historyMb = 0;
    long ourPages = 0, plainPages = 0;
    auto ours = [&](benchside::Run& r) {
        benchside::FreshHeapWhenCold(times);
        const long before = PeakKb();
        const long p0 = FreshPages();
        r.Start();
        auto* collection = new CZRViewCollection(bucket, "6150", 307, 307);
        auto* info = new CMeasurementInfo();
        collection->SetMeasurementInfo(info);
        CConvertQM4942Ext convert;
        std::int32_t noData = 0;
        CInstrumentDoc* doc = convert.Convert(collection, info, path.string(), "BENCH.S1D", &noData);
        r.Stop();
        ourPages = FreshPages() - p0;
        benchmark::DoNotOptimize(doc);
        // Our result: a profile of every set (the fast profile holds ten samples a set), every value
        // as the converter gives it today.
        if (!doc || benchside::MostSamples(collection) < kSets)
            r.Fail("the file did not convert whole");
        else
            benchside::Expect(r, "the converted values", benchside::ValuesDigest(collection), kOursDigest);
        if (addedMb < 0) {
            addedMb = (PeakKb() - before) / 1024.0;
            historyMb = benchside::HistoryMb(collection);
        }
        // Freed outside the timer, as the plain arrays are.
        delete collection;
    };
    auto plain = [&](benchside::Run& r) {
        benchside::FreshHeapWhenCold(times);
        const long p2 = FreshPages();
        r.Start();
        auto result = std::make_unique<Plain>();
        result->Run(path);
        benchmark::DoNotOptimize(result->totals.data());
        r.Stop();
        plainPages = FreshPages() - p2;
        if (result->sets != static_cast<std::size_t>(kSets))
            r.Fail("the plain pass lost sets");
        benchside::Digest d;
        for (const auto* v :
             {&result->times, &result->broadband, &result->bands, &result->fast, &result->totals}) {
            d.Number(v->size());
            for (double x : *v)
                d.Rounded(x, 3);
        }
        benchside::Expect(r, "the plain arrays", d, kPlainDigest);
    };
    benchside::Compare(state, times, ours, plain);
    times.Report(state);
    // Fresh pages each side touched in the last iteration (none once the heap has its working size).
    state.counters["convert_fresh_pages"] = static_cast<double>(ourPages);
    state.counters["plain_fresh_pages"] = static_cast<double>(plainPages);
    state.counters["file_mb"] = static_cast<double>(fs::file_size(path)) / 1048576.0;
    state.counters["history_mb"] = historyMb;
    state.counters["cold_peak_added_mb"] = addedMb;
    state.counters["peak_per_history"] = addedMb / historyMb;
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}
BENCHMARK(BM_ConvertExtendedFileAgainstPlainDecode)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
