// FFT files: converting a synthetic logged file of 10,000 records of 429 lines (and the A-weighted copy
// the converter derives) into a profile and its companion totals, against a plain pass that does the
// same work by hand. Both sides start from the file on disk (in the page cache after the first read),
// read it inside the timer, allocate and first touch their output inside the timer, and compute the
// same results: every line and its A-weighted copy per record, the overall levels of each record and
// one total per line and per overall history (their energy mean). Both are timed in the same
// iteration, in alternating order, and both results are checked whole against the digests stored of
// today's; the counters give the first conversion in the process (cold) and the median of the
// others with their ratios (bench/side_by_side.h). In the first iteration the heap's free memory goes
// back to the system before each side, so that both start on fresh pages: otherwise the plain pass
// would take over the pages our conversion just freed.
#include <benchmark/benchmark.h>

#include <malloc.h>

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
#include "graph/fft_units.h"
#include "import/convert_qm4948.h"
#include "platform/paths.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/tools/fft_file.h"
#include "values/level_code.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 10000;

const fs::path& LoggedFile()
{
    static const fs::path path = [] {
        const fs::path out = platform::MakeTempFolder("bench") / "BENCH.FFT";
        fftfile::Options o;
        o.records = kRecords;
        o.m = 0; // the range and calibration the stored digests were taken with
        o.cal48 = 0;
        std::ofstream(out, std::ios::binary) << fftfile::Write(o);
        return out;
    }();
    return path;
}

// The plain pass: the file read whole, the record chain followed by its "FFT" headers, every line and
// its A-weighted code decoded into one array per line and weighting (the histories' shape: each with
// room for the records, allocated here and first touched by the values written, as ours are), with
// the overall levels of each record and the energy mean of every line and overall history.
struct Plain {
    std::vector<std::vector<double>> lines; // line i, then its A-weighted copy at 429 + i
    std::vector<double> overall, aOverall, totals;
    std::size_t records = 0;

    void Run(const fs::path& path)
    {
        std::string bytes;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            bytes.resize(static_cast<std::size_t>(std::ftell(f)));
            std::fseek(f, 0, SEEK_SET);
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
            std::fclose(f);
        }
        lines.assign(2 * 429, {});
        for (auto& line : lines)
            line.reserve(kRecords);
        overall.reserve(kRecords);
        aOverall.reserve(kRecords);
        std::vector<double> energy(2 * 429 + 2, 0.0);
        std::vector<std::int32_t> aCodes(429);
        for (int i = 0; i < 429; ++i) {
            double gain = 1.0;
            ApplyAWeighting(gain, i * 46.875 + 10000.0 - 214 * 46.875, 1, true);
            aCodes[static_cast<std::size_t>(i)] = RatioToLevelCode(gain);
        }
        std::size_t at = bytes.find("\nFFT ");
        while (at != std::string::npos) {
            const std::size_t data = bytes.find("{\n", at) + 2;
            if (data + 884 > bytes.size() || records >= static_cast<std::size_t>(kRecords))
                break;
            double sum = 0, aSum = 0;
            for (int i = 0; i < 429; ++i) {
                std::int16_t raw;
                std::memcpy(&raw, bytes.data() + data + 26 + 2 * i, 2);
                const auto aRaw = static_cast<std::int16_t>(raw + aCodes[static_cast<std::size_t>(i)]);
                lines[static_cast<std::size_t>(i)].push_back(raw * 0.01);
                lines[static_cast<std::size_t>(429 + i)].push_back(aRaw * 0.01);
                const double e = LevelCodeToRatio(raw), aE = LevelCodeToRatio(aRaw);
                energy[static_cast<std::size_t>(i)] += e;
                energy[static_cast<std::size_t>(429 + i)] += aE;
                sum += e;
                aSum += aE;
            }
            overall.push_back(RatioToLevelCode(sum) * 0.01);
            aOverall.push_back(RatioToLevelCode(aSum) * 0.01);
            energy[2 * 429] += sum;
            energy[2 * 429 + 1] += aSum;
            ++records;
            at = bytes.find("\nFFT ", data + 884);
        }
        totals.reserve(energy.size());
        for (double e : energy)
            totals.push_back(records ? RatioToLevelCode(e / static_cast<double>(records)) * 0.01 : -327.0);
    }
};

// The digests of both sides' whole results on the file above (benchside::ValuesDigest of our
// collection; the plain arrays): a side that skipped part of its work gives another.
constexpr std::uint64_t kOursDigest = 0xa70b8aaf5f6cdb03;
constexpr std::uint64_t kPlainDigest = 0x56af3cbaf7e41a60;

void BM_ConvertLoggedFftAgainstPlainDecode(benchmark::State& state)
{
    const fs::path& path = LoggedFile();
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    project.OnNewDocument();
    CMeasurementBucket* bucket = project.GetProjectRoot()->GetMeasurementBucket();

    // The plain pass reads 10 MB and decodes 8.6 million values from them.
    benchside::SideBySide times(benchside::FloorMs(10e6, 8.6e6));
    double historyMb = 0, peakAddedMb = -1;
    auto ours = [&](benchside::Run& r) {
        if (times.Count() == 0)
            malloc_trim(0);
        const long peakBefore = benchside::PeakKb();
        r.Start();
        auto* collection = new CZRViewCollection(bucket, "6150", 307, 307);
        auto* info = new CMeasurementInfo();
        collection->SetMeasurementInfo(info);
        CConvertQM4948 convert;
        CInstrumentDoc* doc = convert.ConvertFftFile(collection, info, path.string(), "BENCH.FFT");
        r.Stop();
        benchmark::DoNotOptimize(doc);
        // Our result: a profile of every record, every value as the converter gives it today.
        if (!doc || benchside::MostSamples(collection) != kRecords)
            r.Fail("the file did not convert whole");
        else
            benchside::Expect(r, "the converted values", benchside::ValuesDigest(collection), kOursDigest);
        if (peakAddedMb < 0) {
            peakAddedMb = static_cast<double>(benchside::PeakKb() - peakBefore) / 1024.0;
            historyMb = benchside::HistoryMb(collection);
        }
        // Freed outside the timer, as the plain pass's arrays are.
        delete collection;
    };
    auto plain = [&](benchside::Run& r) {
        if (times.Count() == 0)
            malloc_trim(0);
        r.Start();
        auto result = std::make_unique<Plain>();
        result->Run(path);
        benchmark::DoNotOptimize(result->totals.data());
        r.Stop();
        if (result->records != static_cast<std::size_t>(kRecords))
            r.Fail("the plain pass lost records");
        benchside::Digest d;
        for (const auto& line : result->lines)
            for (double x : line)
                d.Rounded(x, 3);
        for (const auto* v : {&result->overall, &result->aOverall, &result->totals})
            for (double x : *v)
                d.Rounded(x, 3);
        benchside::Expect(r, "the plain arrays", d, kPlainDigest);
    };
    benchside::Compare(state, times, ours, plain);
    times.Report(state);
    state.counters["history_mb"] = historyMb;
    state.counters["cold_peak_added_mb"] = peakAddedMb;
    state.counters["peak_per_history"] = historyMb > 0 ? peakAddedMb / historyMb : 0.0;
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}
BENCHMARK(BM_ConvertLoggedFftAgainstPlainDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
