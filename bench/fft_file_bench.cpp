// FFT files: converting a synthetic logged file of 10,000 records of 429 lines (and the A-weighted copy
// the converter derives) into a profile and its companion totals, against one plain pass over the same
// bytes, held in memory and touched before it is timed, that walks the same record chain and decodes
// the same lines, their A-weighted codes and the overall levels into arrays sized and touched before
// it is timed. Both are timed in the same iteration; the counters give both times in milliseconds and
// their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "graph/fft_units.h"
#include "import/convert_qm4948.h"
#include "platform/paths.h"
#include "project/attached_file.h"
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

using Clock = std::chrono::steady_clock;

constexpr int kRecords = 10000;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

const fs::path& LoggedFile()
{
    static const fs::path path = [] {
        const fs::path out = platform::MakeTempFolder("bench") / "BENCH.FFT";
        fftfile::Options o;
        o.records = kRecords;
        std::ofstream(out, std::ios::binary) << fftfile::Write(o);
        return out;
    }();
    return path;
}

// The file's bytes, read once and kept.
const std::string& FileBytes()
{
    static const std::string bytes = [] {
        std::ifstream file(LoggedFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// The plain pass: the record chain followed by its "FFT" headers, every line and its A-weighted code
// decoded into the arrays with the overall levels of each record.
struct Plain {
    std::vector<double> lines, aLines, overall;
    std::size_t records = 0;

    Plain() : lines(static_cast<std::size_t>(kRecords) * 429), aLines(lines.size()), overall(2 * kRecords) {}

    void Run(const std::string& bytes)
    {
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
            double* line = lines.data() + records * 429;
            double* aLine = aLines.data() + records * 429;
            for (int i = 0; i < 429; ++i) {
                std::int16_t raw;
                std::memcpy(&raw, bytes.data() + data + 26 + 2 * i, 2);
                line[i] = raw * 0.01;
                aLine[i] = (raw + aCodes[static_cast<std::size_t>(i)]) * 0.01;
                sum += LevelCodeToRatio(raw);
                aSum += LevelCodeToRatio(static_cast<std::int16_t>(raw + aCodes[static_cast<std::size_t>(i)]));
            }
            overall[2 * records] = RatioToLevelCode(sum) * 0.01;
            overall[2 * records + 1] = RatioToLevelCode(aSum) * 0.01;
            ++records;
            at = bytes.find("\nFFT ", data + 884);
        }
    }
};

void BM_ConvertLoggedFftAgainstPlainDecode(benchmark::State& state)
{
    const fs::path& path = LoggedFile();
    const std::string& bytes = FileBytes();
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    project.OnNewDocument();
    CMeasurementBucket* bucket = project.GetProjectRoot()->GetMeasurementBucket();

    double convertMs = 0, plainMs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto* collection = new CZRViewCollection(bucket, "6150", 307, 307);
        auto* info = new CMeasurementInfo();
        collection->SetMeasurementInfo(info);
        CConvertQM4948 convert;
        CInstrumentDoc* doc = convert.ConvertFftFile(collection, info, path.string(), "BENCH.FFT");
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(doc);
        if (!doc)
            state.SkipWithError("the file did not convert");
        delete collection;

        Plain plain;
        auto t2 = Clock::now();
        plain.Run(bytes);
        auto t3 = Clock::now();
        benchmark::DoNotOptimize(plain.lines.data());
        if (plain.records != static_cast<std::size_t>(kRecords))
            state.SkipWithError("the plain pass lost records");
        convertMs += Ms(t1 - t0);
        plainMs += Ms(t3 - t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["convert_ms"] = convertMs / n;
    state.counters["plain_ms"] = plainMs / n;
    state.counters["ratio"] = convertMs / plainMs;
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}
BENCHMARK(BM_ConvertLoggedFftAgainstPlainDecode)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
