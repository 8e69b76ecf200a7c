// Saving and reopening a project with 2,000 measurement collections.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/prompts.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/project_root.h"
#include "project/view_collection.h"

namespace {

constexpr int kCollections = 2000;

std::filesystem::path BenchFile()
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("phonara_project_bench_" + std::to_string(::getpid()) + ".phn");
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

void BM_SaveProject2000Collections(benchmark::State& state)
{
    CMainDoc doc;
    Fill(doc);
    for (auto _ : state) {
        doc.SetModifiedFlag();
        if (!doc.OnSaveDocument(BenchFile().string()))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveProject2000Collections)->Unit(benchmark::kMillisecond);

void BM_OpenProject2000Collections(benchmark::State& state)
{
    {
        CMainDoc doc;
        Fill(doc);
        doc.OnSaveDocument(BenchFile().string());
    }
    for (auto _ : state) {
        CMainDoc doc;
        doc.m_bAutoDelete = false;
        if (!doc.OnOpenDocument(BenchFile().string()) ||
            doc.GetProjectRoot()->CountChildren(true) != kCollections + 1)
            state.SkipWithError("open failed");
    }
    std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_OpenProject2000Collections)->Unit(benchmark::kMillisecond);

// The baseline: building and closing the same tree in memory.
void BM_BuildTree2000Collections(benchmark::State& state)
{
    for (auto _ : state) {
        CMainDoc doc;
        Fill(doc);
    }
}
BENCHMARK(BM_BuildTree2000Collections)->Unit(benchmark::kMillisecond);

} // namespace
