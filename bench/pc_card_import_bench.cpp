// The picked-file import (the PC-card command's path): 200 picked ".S1" logging files of 3,600 five-second
// block sets each imported into a fresh in-memory project, against the same files converted by calling
// the logging files' converter directly in a plain loop into the same kind of project.
// Both sides are timed in the same iteration, in alternating order, and must make the same values in
// every measurement; the counters give both times in milliseconds and their ratios (bench/side_by_side.h).
// The import shows its result as the command does (show on: every measurement but the last is asked to put
// its histories out of memory, which keeps them in memory in a project of the current container version, and
// the last is opened); the same import with show off is timed too (suffix _noshow) so the two costs can be
// told apart. The files are written once into a private temporary folder, which is removed at the end.
#include <benchmark/benchmark.h>

#include "bench/conversion_memory.h"
#include "bench/side_by_side.h"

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
            std::ofstream(path, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

    // The converter loop over 200 files of 3,600 sets, a step a set.
    benchside::SideBySide showTimes(benchside::FloorMs(0, 200 * 3600.0)), noShowTimes(benchside::FloorMs(0, 200 * 3600.0));
    // Every value of every measurement of the project, to compare the sides' whole results.
    auto digest = [](Project& project) {
        benchside::Digest d;
        for (CTreeItem* node = project.bucket->GetFirstChild(); node; node = node->GetNextSibling())
            if (auto* collection = dynamic_cast<CZRViewCollection*>(node))
                d.Number(benchside::ValuesDigest(collection).Value());
        return d;
    };
    auto import = [&](bool show, benchside::Digest& result, bool& whole) {
        Project project;
        const auto t0 = benchside::Now();
        CDataCapture capture;
        const bool imported = capture.ImportPicked(project.bucket, show, files.paths);
        const auto t1 = benchside::Now();
        whole = imported && project.Measurements() == kFiles;
        result = digest(project);
        return t1 - t0;
    };
    auto loop = [&](benchside::Digest& result, bool& whole) {
        Project project;
        const auto t0 = benchside::Now();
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
        const auto t1 = benchside::Now();
        whole = made == kFiles;
        result = digest(project);
        return t1 - t0;
    };
    for (auto _ : state) {
        benchside::Digest shown, notShown, plain;
        bool showWhole = false, noShowWhole = false, loopWhole = false;
        benchside::Span show, noShow, base;
        if (showTimes.OursFirst()) {
            show = import(true, shown, showWhole);
            noShow = import(false, notShown, noShowWhole);
            base = loop(plain, loopWhole);
        } else {
            base = loop(plain, loopWhole);
            noShow = import(false, notShown, noShowWhole);
            show = import(true, shown, showWhole);
        }
        if (!showWhole || !noShowWhole || !loopWhole) {
            state.SkipWithError("a side lost files");
            break;
        }
        if (shown != plain || notShown != plain) {
            state.SkipWithError("the import's measurements are not the converter loop's");
            break;
        }
        showTimes.Add(show, base);
        noShowTimes.Add(noShow, base);
    }
    CTreeItem::s_showFrame = nullptr;
    showTimes.Report(state);
    noShowTimes.Report(state, "_noshow");
    state.counters["file_mb"] = static_cast<double>(fs::file_size(files.paths.front())) / 1048576.0;
}
BENCHMARK(BM_PickedImportAgainstConverterLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
