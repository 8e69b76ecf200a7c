// The 6118 logging file: converting a synthetic file of 1,000,000 records (equivalent level, fast
// maximum and overload duration, marker flags on every seventh record) beside decoding the same
// records into plain arrays, in alternating order. Both sides start from the same bytes in memory (our
// converter takes its copy of them, as it does of a file it reads), allocate and first touch their output
// inside the timer and decode the same fields by the same rules: the levels, the overload shares, the flagged
// records and the equivalent levels' classes. Both are timed in the same iteration; the counters give
// the first conversion in the process (cold) and the median of the others, each with its ratio, and
// the growth of the peak memory in the first conversion beside the bytes of the histories made.
// Before each side of the first iteration the heap hands its free pages back (outside the timers),
// so that the plain side's first decode does not reuse the pages our conversion has just freed:
// both cold times include their first touches of fresh memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "bench/conversion_memory.h"
#include "bench/side_by_side.h"
#include "convert/convert_6118.h"
#include "project/attached_file.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "tests/tools/meter_6118_file.h"

namespace {

constexpr int kRecords = 1000000;

const std::string& LoggingFile()
{
    static const std::string bytes = [] {
        meter6118::Logging file;
        file.overAll = meter6118::Timing(63, 0, static_cast<std::uint32_t>(kRecords) * 160);
        file.quantities = {{17, 2}, {2, 2}, {30, 4}};
        file.records.reserve(static_cast<std::size_t>(kRecords) * 10);
        for (int k = 0; k < kRecords; ++k)
            file.Add(k % 7 == 3 ? 0x05 : 0,
                     {static_cast<std::uint32_t>(k % 600), static_cast<std::uint32_t>(k % 600 + 50),
                      static_cast<std::uint32_t>(k % 3 == 0 ? 160 : 0)});
        return file.Bytes();
    }();
    return bytes;
}

// The arrays the plain side fills.
struct PlainArrays {
    std::vector<double> leq, lmax, overload;
    std::vector<std::int32_t> marks;
    std::vector<std::uint32_t> classes;
    std::int32_t below = 0, above = 0;

    explicit PlainArrays(std::size_t flagged)
        : leq(kRecords), lmax(kRecords), overload(kRecords), marks(flagged), classes(161)
    {
    }
};

// The same records decoded into the arrays by the converter's rules: the equivalent level (raw tenths
// plus the base, counted into its class), the fast maximum (not defined, no value or a level), the
// overload share of the interval and the flagged records.
std::size_t DecodePlain(const unsigned char* bytes, std::size_t logAt, double base, PlainArrays& out)
{
    const std::size_t r = 9;
    auto word = [&](std::size_t at) { return static_cast<std::int16_t>((bytes[at] << 8) | bytes[at + 1]); };
    auto u32 = [&](std::size_t at) {
        return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
               (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
    };
    const double lower = 40.0; // the distribution's lower limit: range index 4
    std::size_t at = logAt, marked = 0;
    for (int k = 0; k < kRecords; ++k) {
        if (bytes[at] & 0x05)
            out.marks[marked++] = k;
        const double leq = word(at + 1) / 10.0 + base;
        out.leq[static_cast<std::size_t>(k)] = leq;
        const double cls = std::trunc(2.0 * (leq - lower));
        if (cls < 0)
            ++out.below;
        else if (cls > 160)
            ++out.above;
        else
            ++out.classes[static_cast<std::size_t>(cls)];
        const std::int16_t m = word(at + 3);
        if (m > -10000 && m != 10000)
            out.lmax[static_cast<std::size_t>(k)] = m < 0 ? -327.0 : m / 10.0 + base;
        out.overload[static_cast<std::size_t>(k)] = u32(at + 5) * 0.625 / 1.0;
        at += r;
        if ((k + 1) % 10 == 0)
            at += 2;
    }
    return at;
}

CMainDoc* Project()
{
    static CMainDoc* project = [] {
        auto* doc = new CMainDoc;
        doc->m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = doc;
        SetOpenAttachedFileList(doc);
        doc->OnNewDocument();
        return doc;
    }();
    return project;
}

// The digests of both sides' whole results on the file above (benchside::ValuesDigest of our
// collection; the plain arrays' values, marks and classes): a side that skipped part of its work
// gives another.
constexpr std::uint64_t kOursDigest = 0x295529224acd40de;
constexpr std::uint64_t kPlainDigest = 0xef143bd0c4e21083;

void BM_LoggingFileAgainstPlainArrays(benchmark::State& state)
{
    const std::string& bytes = LoggingFile();
    CMeasurementBucket* bucket = Project()->GetProjectRoot()->GetMeasurementBucket();
    // The plain decode writes 1,000,000 records into 24 MB of arrays.
    benchside::SideBySide times(benchside::FloorMs(24e6, 1e6));
    double historyMb = 0, peakAddedMb = -1;
    // Where the records start and the level base, read from the file's blocks before either side
    // runs (the plain side's own header decode, the converter's block directory), so that the plain
    // side decodes the same records whichever side goes first.
    std::size_t logAt = 0;
    double base = 0;
    {
        CConvert6118 layout;
        layout.SetFile(bytes);
        if (!layout.ReadBlockNames(static_cast<std::uint32_t>(CConvert6118::kContentBytes))) {
            state.SkipWithError("the file's blocks cannot be read");
            return;
        }
        logAt = layout.Offset6118(CConvert6118::mLog);
        const std::uint32_t setup = layout.Offset6118(CConvert6118::mSetup);
        const std::uint32_t calibration = layout.Offset6118(CConvert6118::cSetup);
        const int range = static_cast<unsigned char>(bytes[setup]);
        base = (range >= 1 && range <= 6 ? 10.0 * range : 0.0) + layout.GetWord(bytes, calibration) / 10.0 +
               layout.GetWord(bytes, calibration + 8) / 10.0;
    }
    auto ours = [&](benchside::Run& r) {
        if (times.Count() == 0)
            malloc_trim(0);
        const long peakBefore = benchside::PeakKb();
        r.Start();
        CConvert6118 converter;
        converter.SetFile(bytes);
        auto* collection = new CZRViewCollection(bucket, "6118", 307, 307);
        auto* info = new CMeasurementInfo();
        collection->SetMeasurementInfo(info);
        CInstrumentDoc* doc = converter.ConvertLoadedQM4833(collection, info, "BENCH.M33");
        r.Stop();
        // Our result: a profile of every record, every value as the converter gives it today.
        if (!doc || benchside::MostSamples(collection) != kRecords)
            r.Fail("the file did not convert whole");
        else
            benchside::Expect(r, "the converted values", benchside::ValuesDigest(collection), kOursDigest);
        if (peakAddedMb < 0) {
            peakAddedMb = static_cast<double>(benchside::PeakKb() - peakBefore) / 1024.0;
            historyMb = benchside::HistoryMb(collection);
        }
        if (converter.Offset6118(CConvert6118::mLog) != logAt || converter.RangeBase() != base)
            r.Fail("the plain side's records or level base are not the converter's");
        // Freed outside the timer, as the plain arrays are.
        delete collection;
    };
    auto plain = [&](benchside::Run& r) {
        if (times.Count() == 0)
            malloc_trim(0);
        r.Start();
        auto arrays = std::make_unique<PlainArrays>((kRecords + 3) / 7);
        const std::size_t end =
            DecodePlain(reinterpret_cast<const unsigned char*>(bytes.data()), logAt, base, *arrays);
        benchmark::DoNotOptimize(arrays->leq.data());
        benchmark::DoNotOptimize(arrays->classes.data());
        r.Stop();
        // The plain result: every record decoded, every value as stored.
        benchside::Digest d;
        for (const auto* v : {&arrays->leq, &arrays->lmax, &arrays->overload})
            for (double x : *v)
                d.Rounded(x, 3);
        for (auto m : arrays->marks)
            d.Number(m);
        for (auto c : arrays->classes)
            d.Number(c);
        d.Number(arrays->below).Number(arrays->above);
        if (end != logAt + std::size_t(kRecords) * 9 + std::size_t(kRecords / 10) * 2)
            r.Fail("the plain decode did not reach the end of the records");
        else
            benchside::Expect(r, "the plain arrays", d, kPlainDigest);
        arrays.reset();
    };
    benchside::Compare(state, times, ours, plain);
    times.Report(state);
    state.counters["history_mb"] = historyMb;
    state.counters["cold_peak_added_mb"] = peakAddedMb;
    state.counters["peak_per_history"] = historyMb > 0 ? peakAddedMb / historyMb : 0.0;
}
BENCHMARK(BM_LoggingFileAgainstPlainArrays)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
