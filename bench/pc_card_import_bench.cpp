// The picked-file import (the PC-card command's path): 200 picked ".S1" logging files of 3,600 five-second
// block sets each imported into a fresh in-memory project, against the same files converted by calling
// the logging files' converter directly in a plain loop into the same kind of project.
// Both sides are timed in the same iteration; the counters give both times in milliseconds and their
// ratio. The import shows its result as the command does (show on: every measurement but the last is
// asked to put its histories out of memory, which keeps them in memory in a project of the current
// container version, and the last is opened); the same import with show off is timed too
// (import_noshow_ms, ratio_noshow) so the two costs can be told apart. The files are written once
// into a private temporary folder, which is removed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/main_app.h"
#include "convert/converter_registry.h"
#include "import/convert_qm4942.h"
#include "import/data_capture.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/tree_item.h"
#include "project/view_collection.h"
#include "tests/tools/logging_file.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 200;
constexpr int kSets = 3600;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The folder of the files; removed when the benchmark program ends.
struct Files {
    fs::path folder;
    std::vector<std::string> paths;
    ~Files()
    {
        std::error_code ec;
        if (!folder.empty())
            fs::remove_all(folder, ec);
    }
};

const Files& LoggingFiles()
{
    static const Files files = [] {
        Files out;
        out.folder = platform::MakeTempFolder("pccard");
        loggingfile::Options o;
        o.sets = kSets;
        const std::string bytes = loggingfile::Write(o);
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "L%04d.S1", i);
            const fs::path path = out.folder / name;
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.paths.push_back(path.string());
        }
        return out;
    }();
    return files;
}

// A new project in memory, open as the program's one project.
struct Project {
    Project()
    {
        doc.m_bAutoDelete = false;
        GetMainApp().m_pOpenProject = &doc;
        SetOpenAttachedFileList(&doc);
        doc.OnNewDocument();
        bucket = doc.GetProjectRoot()->GetMeasurementBucket();
    }
    ~Project()
    {
        GetMainApp().m_pOpenProject = nullptr;
        SetOpenAttachedFileList(nullptr);
    }
    std::size_t Measurements() const
    {
        std::size_t n = 0;
        for (CTreeItem* node = bucket->GetFirstChild(); node; node = node->GetNextSibling())
            ++n;
        return n;
    }
    CMainDoc doc;
    CMeasurementBucket* bucket = nullptr;
};

void BM_PickedImportAgainstConverterLoop(benchmark::State& state)
{
    const Files& files = LoggingFiles();
    CDataCapture::Register();
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    CTreeItem::s_showFrame = [](CTreeItem&) { return true; };
    // The loop calls the converter directly, which also links in its registration for the import.
    if (!ConverterRegistry::Find(".S3")) {
        state.SkipWithError("no converter of the logging files");
        return;
    }
    // Convert every file once, untimed, so that neither side pays for the first read from disk or for
    // growing the heap.
    {
        Project project;
        CDataCapture capture;
        capture.ImportPicked(project.bucket, false, files.paths);
    }

    double importMs = 0, noShowMs = 0, loopMs = 0;
    for (auto _ : state) {
        {
            Project project;
            auto t0 = Clock::now();
            CDataCapture capture;
            const bool imported = capture.ImportPicked(project.bucket, true, files.paths);
            auto t1 = Clock::now();
            importMs += Ms(t1 - t0);
            if (!imported || project.Measurements() != kFiles)
                state.SkipWithError("the import lost files");
        }
        {
            Project project;
            auto t0 = Clock::now();
            CDataCapture capture;
            const bool imported = capture.ImportPicked(project.bucket, false, files.paths);
            auto t1 = Clock::now();
            noShowMs += Ms(t1 - t0);
            if (!imported || project.Measurements() != kFiles)
                state.SkipWithError("the import lost files");
        }
        {
            Project project;
            auto t0 = Clock::now();
            std::size_t made = 0;
            for (const std::string& path : files.paths) {
                ConvertRequest request;
                request.path = path;
                request.name = fs::path(path).filename().string();
                request.collection = new CZRViewCollection(project.bucket, "6150", 307, 307);
                request.info = new CMeasurementInfo();
                request.collection->SetMeasurementInfo(request.info);
                if (ConvertLoggingFile(request))
                    ++made;
                else
                    delete request.collection;
            }
            auto t1 = Clock::now();
            loopMs += Ms(t1 - t0);
            if (made != kFiles)
                state.SkipWithError("the converter loop lost files");
        }
    }
    CTreeItem::s_showFrame = nullptr;
    const double n = static_cast<double>(state.iterations());
    state.counters["import_ms"] = importMs / n;
    state.counters["import_noshow_ms"] = noShowMs / n;
    state.counters["loop_ms"] = loopMs / n;
    state.counters["ratio"] = importMs / loopMs;
    state.counters["ratio_noshow"] = noShowMs / loopMs;
    state.counters["file_mb"] = static_cast<double>(fs::file_size(files.paths.front())) / 1048576.0;
}
BENCHMARK(BM_PickedImportAgainstConverterLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
