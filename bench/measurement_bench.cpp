// Opening a project with one 24-hour history at 100 ms (864,000 levels, fixed seed) and reading it by
// GetHistoryNumber, against the baseline of decoding the same file's "Contents" bytes in a plain loop
// (bench/side_by_side.h); both must give the same values.
// The heap is counted through operator new: what the open project holds, what its history holds, and
// the peak while the project is loaded.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/side_by_side.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/main_app.h"
#include "platform/compound_file.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_data.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"
#include "values/date_time.h"
#include "values/number.h"

// ---- heap counting ----
namespace {
// Bytes now held through operator new, counted by each block's usable size. The count is signed,
// so two readings can be subtracted whichever is larger.
std::atomic<std::int64_t> g_current{0};
// The highest g_current since a side last set it. A side stores its own starting count here before
// it runs, so an earlier side's peak does not carry over.
std::atomic<std::int64_t> g_peak{0};

// Counts what malloc really set aside, not the size asked for, so that Uncounted can take off the
// same amount from the pointer alone, with no header kept in front of the block.
void* Counted(std::size_t size)
{
    // malloc(0) may return null, which the next test would take for running out of memory, so an
    // empty request asks for one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const std::int64_t now = g_current += static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = g_peak.load();
    // A failed exchange reloads peak, and the loop ends once the stored peak is at least now. With
    // now at 500 and peak at 400, another thread storing 600 first makes the exchange fail, and
    // 500 is then dropped.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void Uncounted(void* p)
{
    if (!p)
        return;
    // The size has to be read while the block is still allocated, so this comes before the free.
    g_current -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

// These replacements serve the whole program, libraries' C++ allocations included. Direct calls to
// malloc are not counted.
void* operator new(std::size_t size)
{
    return Counted(size);
}
void* operator new[](std::size_t size)
{
    return Counted(size);
}
void operator delete(void* p) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p) noexcept
{
    Uncounted(p);
}
// The sized forms ignore the size given: the count is kept in usable bytes, which can be larger.
void operator delete(void* p, std::size_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Uncounted(p);
}

namespace {

constexpr std::int32_t kSamples = 864000;

std::filesystem::path BenchFile()
{
    // The process id keeps two runs at the same time from sharing one file.
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("phonara_measurement_bench_" + std::to_string(::getpid()) + ".phn");
    return file;
}

// The project, written once: a collection with one profile of 864,000 levels.
void WriteProject()
{
    static bool written = false;
    if (written)
        return;
    written = true;
    BenchFile(); // made before the clean-up below, so that it is still there when that runs
    static struct Cleanup {
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove(BenchFile(), ec);
        }
    } cleanup;
    auto* project = new CMainDoc;
    // The document is deleted by hand after OnCloseDocument, so its auto-delete is turned off
    // first.
    project->m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = project;
    SetOpenAttachedFileList(project);
    project->OnNewDocument();
    auto* collection =
        new CZRViewCollection(project->GetProjectRoot()->GetMeasurementBucket(), "Day", 307, 307);
    auto* profile = new CProfileDoc(1, collection, "24 h", 136, 136);
    CInstrumentData& data = *profile->GetInstrumentData();
    data.AddTotalNumber(CParamDef(12), std::make_unique<CNumber>(kSamples));
    data.AddTotalNumber(CParamDef(4), std::make_unique<CNumber>(0.1));
    data.AddTotalDateTime(CParamDef(2), std::make_unique<CDateTime>(CZRTime(2026, 6, 1, 0, 0, 0, 0)));
    // The reading side looks the history up by this same CParamDef(15, 2, 1), so the two must
    // change together.
    CParamDesc* levels = data.AddParam(CParamDef(15, 2, 1), CParamDesc::pkHistory, CParamDesc::pskNumber);
    unsigned seed = 20261212u;
    for (std::int32_t i = 0; i < kSamples; ++i) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same sequence, and so the same
        // levels, on every run.
        seed = seed * 1103515245u + 12345u;
        // Levels run from 30.0 to 89.9 in steps of 0.1: when seed >> 16 is 1234, the remainder is
        // 34 and the level about 33.4. None is zero or negative, so a sum of 0 later means nothing
        // was read.
        data.SetHistoryNumber(levels, 30.0 + (seed >> 16) % 600 * 0.1, i);
    }
    project->OnSaveDocument(BenchFile().string());
    project->OnCloseDocument();
    delete project;
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}

// Where the history's count (0xFFFF, then 864,000) stands in "Contents".
std::size_t HistoryOffset(const std::vector<std::uint8_t>& contents)
{
    // The count is stored low byte first, hence 00 2F 0D 00 after the two FF bytes.
    const std::uint8_t tag[6] = {0xFF, 0xFF, 0x00, 0x2F, 0x0D, 0x00}; // 864,000 = 0x000D2F00
    // The first match wins, and the result is the position just past the tag, where the first
    // double starts. A match gives at least 6, which leaves 0 free to mean not found. Adding 6 to
    // i, not subtracting it from the size, keeps contents shorter than the tag from wrapping
    // around.
    for (std::size_t i = 0; i + 6 <= contents.size(); ++i)
        if (std::memcmp(&contents[i], tag, 6) == 0)
            return i + 6;
    return 0;
}

std::vector<std::uint8_t> ReadContents()
{
    std::shared_ptr<platform::CompoundStorage> root;
    platform::OpenCompoundFile(
        BenchFile().string(),
        platform::STGM_READWRITE | platform::STGM_TRANSACTED | platform::STGM_SHARE_DENY_WRITE, &root);
    std::shared_ptr<platform::CompoundStream> stream;
    root->OpenStream("Contents", platform::STGM_READ | platform::STGM_SHARE_EXCLUSIVE, &stream);
    std::vector<std::uint8_t> bytes(stream->GetLength());
    stream->Read(bytes.data(), bytes.size());
    return bytes;
}

// Our open and read, beside the baseline: the same file's "Contents" read and its 864,000 doubles
// decoded in a plain loop, and beside the decode loop alone over "Contents" bytes read once beforehand
// (suffix _memory); three sides in alternating order (ours first, then last), each summing the
// history's values, which must be the same sum.
void BM_OpenProjectReadHistoryAgainstPlainDecode(benchmark::State& state)
{
    WriteProject();
    // Read once outside the timers. The offset found in it also serves the plain side, which reads
    // the same unchanged file again.
    const std::vector<std::uint8_t> kept = ReadContents();
    const std::size_t offset = HistoryOffset(kept);
    if (offset == 0) {
        state.SkipWithError("history not found");
        return;
    }
    double held = 0, peak = 0, history = 0, plainPeak = 0;
    double oursSum = 0, plainSum = 0, memorySum = 0;
    auto ours = [&](benchside::Run& r) {
        const std::int64_t before = g_current.load();
        g_peak = before;
        r.Start();
        auto* project = new CMainDoc;
        project->m_bAutoDelete = false;
        if (!project->OnOpenDocument(BenchFile().string())) {
            delete project;
            return r.Fail("open failed");
        }
        GetMainApp().m_pOpenProject = project;
        // Follows the tree as WriteProject built it: the collection is the bucket's first child
        // and the profile is the collection's.
        CTreeItem* collection = project->GetProjectRoot()->GetMeasurementBucket()->GetFirstChild();
        auto* profile = dynamic_cast<CInstrumentDoc*>(collection ? collection->GetFirstChild() : nullptr);
        CHistory<CNumber>* levels = nullptr;
        if (!profile || !profile->GetInstrumentData()->GetHistoryNumber(CParamDef(15, 2, 1), levels) ||
            levels->GetSize() != kSamples)
            return r.Fail("no history");
        // All three sides add in index order from zero. Floating-point sums depend on the order,
        // and they are compared exactly.
        double sum = 0;
        for (std::int32_t i = 0; i < kSamples; ++i)
            sum += (*levels)[i];
        benchmark::DoNotOptimize(sum);
        r.Stop();
        oursSum = sum;
        // Taken after the timer stops but before the project closes, while everything it holds is
        // still allocated.
        held = static_cast<double>(g_current.load() - before);
        peak = static_cast<double>(g_peak.load() - before);
        // This works only while element 0 stands at the very start of its own heap block.
        history = static_cast<double>(malloc_usable_size(const_cast<double*>(&(*levels)[0])));
        // Closing and deleting are left out of the time, and the next side starts without this
        // project in the heap.
        project->OnCloseDocument();
        delete project;
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
    };
    auto plain = [&](benchside::Run& r) {
        const std::int64_t before = g_current.load();
        g_peak = before;
        r.Start();
        std::vector<std::uint8_t> contents = ReadContents();
        // Allocated and zeroed inside the timer, unlike in the memory side, where the array is
        // ready before the start.
        std::vector<double> values(kSamples);
        // The history can start at any byte, so each double is copied, not read through a cast
        // pointer. Value 2 comes from the 8 bytes at offset + 16.
        for (std::int32_t i = 0; i < kSamples; ++i)
            std::memcpy(&values[static_cast<std::size_t>(i)], &contents[offset + std::size_t(i) * 8], 8);
        double sum = 0;
        for (double v : values)
            sum += v;
        benchmark::DoNotOptimize(sum);
        r.Stop();
        plainSum = sum;
        // The file's bytes and the decoded array are both alive here, so this peak covers the two
        // together.
        plainPeak = static_cast<double>(g_peak.load() - before);
    };
    auto memory = [&](benchside::Run& r) {
        std::vector<double> values(kSamples);
        r.Start();
        for (std::int32_t i = 0; i < kSamples; ++i)
            std::memcpy(&values[static_cast<std::size_t>(i)], &kept[offset + std::size_t(i) * 8], 8);
        double sum = 0;
        for (double v : values)
            sum += v;
        benchmark::DoNotOptimize(sum);
        r.Stop();
        memorySum = sum;
    };
    // 7 MB decoded (from the file and from memory).
    benchside::SideBySide plainTimes(benchside::FloorMs(7e6)), memoryTimes(benchside::FloorMs(7e6));
    for (auto _ : state) {
        benchside::Run o, p, m;
        benchside::Span so, sp, sm;
        if (plainTimes.OursFirst()) {
            so = benchside::TimeSide(ours, o);
            sp = benchside::TimeSide(plain, p);
            sm = benchside::TimeSide(memory, m);
        } else {
            sm = benchside::TimeSide(memory, m);
            sp = benchside::TimeSide(plain, p);
            so = benchside::TimeSide(ours, o);
        }
        // The sums are compared only when no side failed, since a failed side leaves its sum from
        // an earlier iteration.
        std::string error = o.Error() + p.Error() + m.Error();
        if (error.empty() && (oursSum != plainSum || oursSum != memorySum || oursSum == 0))
            error = "the history's values are not the file's";
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        // One timing of our side is set against both baselines.
        plainTimes.Add(so, sp);
        memoryTimes.Add(so, sm);
    }
    plainTimes.Report(state);
    memoryTimes.Report(state, "_memory");
    // The memory counters hold the last iteration's figures, not a median, in units of 1,000,000
    // bytes.
    state.counters["held_MB"] = held / 1e6;
    state.counters["history_MB"] = history / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["plain_peak_MB"] = plainPeak / 1e6;
    // The bare doubles, as a yardstick for the other counters: 864,000 times 8 is 6,912,000 bytes,
    // or 6.912.
    state.counters["values_MB"] = kSamples * 8 / 1e6;
}
BENCHMARK(BM_OpenProjectReadHistoryAgainstPlainDecode)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
