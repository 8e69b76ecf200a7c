// Saving and reopening a project with 2,000 measurement collections, each beside building and closing
// the same tree in memory, alternating in the same iterations (bench/side_by_side.h); the saved file
// must reopen whole, the opened project and the built tree hold every collection.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"
#include "bench/touched_heap.h"

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"

namespace {

constexpr int kCollections = 2000;

// The heap starts touched and keeps what it frees (bench/touched_heap.h): the tree built beside the save
// took about 950 fresh pages the first time (five times its later time) and the save about 190, and each
// side's first time comes from other processes (the runs where it went first), so that neither side's
// figure made up for the other's.
[[maybe_unused]] const std::size_t kHeapTouched = benchside::TouchHeap(24u << 20);

// The project file, in a folder of its own (removed when the program ends): each save reads its folder
// for the temporaries of saves cut short, and the shared temporary folder holds whatever other programs
// keep there, a different number of entries in each run (hundreds while anything builds), read cold by
// the first save.
std::filesystem::path BenchFile()
{
    static const std::filesystem::path file = platform::MakeTempFolder("bench") / "project.phn";
    return file;
}

void Fill(CMainDoc& doc)
{
    doc.m_bAutoDelete = false;
    doc.OnNewDocument();
    CMeasurementBucket* bucket = doc.GetProjectRoot()->GetMeasurementBucket();
    for (int i = 0; i < kCollections; ++i)
        new CZRViewCollection(bucket, "Measurement collection " + std::to_string(i), 782, 782);
    bucket->Expand(2);
}

// The baseline: building and closing the same tree in memory; its result the tree's node count.
auto BuildTree()
{
    return [](benchside::Run& r) {
        r.Start();
        int nodes = 0;
        {
            CMainDoc doc;
            Fill(doc);
            nodes = doc.GetProjectRoot()->CountChildren(true);
        }
        r.Stop();
        if (nodes != kCollections + 1)
            r.Fail("the tree was not built whole");
    };
}

void BM_SaveProject2000CollectionsAgainstBuildingTheTree(benchmark::State& state)
{
    CMainDoc doc;
    Fill(doc);
    // 2,000 nodes built.
    benchside::SideBySide times(benchside::FloorMs(0, 2000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            doc.SetModifiedFlag();
            r.Start();
            const bool saved = doc.OnSaveDocument(BenchFile().string());
            r.Stop();
            // The file holds every collection: at least 50 bytes each.
            std::error_code error;
            if (!saved || std::filesystem::file_size(BenchFile(), error) < 50u * kCollections)
                r.Fail("the project was not saved whole");
        },
        BuildTree());
    times.Report(state);
    std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_SaveProject2000CollectionsAgainstBuildingTheTree)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_OpenProject2000CollectionsAgainstBuildingTheTree(benchmark::State& state)
{
    {
        CMainDoc doc;
        Fill(doc);
        doc.OnSaveDocument(BenchFile().string());
    }
    // 2,000 nodes built.
    benchside::SideBySide times(benchside::FloorMs(0, 2000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            r.Start();
            CMainDoc doc;
            doc.m_bAutoDelete = false;
            const bool opened = doc.OnOpenDocument(BenchFile().string());
            r.Stop();
            if (!opened || doc.GetProjectRoot()->CountChildren(true) != kCollections + 1)
                r.Fail("the project did not open whole");
        },
        BuildTree());
    times.Report(state);
    std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_OpenProject2000CollectionsAgainstBuildingTheTree)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
