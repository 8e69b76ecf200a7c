// Installing a kit of 1,000 files (50 MB) with the install script beside a plain recursive copy of the
// same kit in this process (std::filesystem::copy; no shell and no program started), timed in the
// same iteration in alternating order. Both start with no destination folder and the kit in the page cache,
// and both must leave every file of the kit, whole, in their destination. Counters: the first iteration
// (cold) and the median of the others with their ratios (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "install/common/scripted_program_manager.h"
#include "install/setup/install_script.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000;
constexpr std::size_t kFileSize = 50 * 1000;

const fs::path& Kit()
{
    static fs::path root = [] {
        fs::path folder = platform::MakeTempFolder("install-bench");
        fs::create_directories(folder / "SRC");
        std::string script = "[DOINSTALL]\n";
        std::vector<char> bytes(kFileSize);
        for (int i = 0; i < kFiles; ++i) {
            for (std::size_t j = 0; j < bytes.size(); ++j)
                bytes[j] = char((i * 31 + j * 7) & 0xFF);
            std::string name = "F" + std::to_string(i) + ".BIN";
            std::ofstream(folder / "SRC" / name, std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
            script += "COPY SOURCEPATH,DESTPATH," + name + "," + name + "\n";
        }
        std::ofstream(folder / "SRC" / "SETUP.INI") << script;
        return folder;
    }();
    return root;
}

// The files of the kit found whole in the folder.
int WholeFiles(const fs::path& folder)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".BIN" && entry.file_size(error) == kFileSize)
            ++count;
    return count;
}

void BM_InstallScriptAgainstPlainCopy(benchmark::State& state)
{
    const fs::path& root = Kit();
    // Copying 50 MB in 1,000 new files (the bytes alone, the files' making left out).
    benchside::SideBySide times(benchside::FloorMs(50e6));
    auto ours = [&](benchside::Run& r) {
        fs::remove_all(root / "DEST");
        install::DosPaths paths(root);
        install::CInstallRecords records;
        install::ScriptedInstallerUi ui;
        install::DiskFileInstaller installer;
        install::CFileCopier copier(records, paths, ui, installer);
        copier.SetTotalBytes(std::uint32_t(kFiles * kFileSize));
        install::ScriptedProgramManager programs;
        install::CProgManClient client(programs);
        install::ModuleRegistrar registrar;
        install::SetupEnvironment env;
        env.destination = "C:\\DEST\\";
        env.source = "C:\\SRC\\";
        install::CInstallScript script(env, records, paths, ui, copier, client, registrar);
        r.Start();
        const bool installed = script.RunInstallScript();
        r.Stop();
        if (!installed || WholeFiles(root / "DEST") != kFiles)
            r.Fail("the install did not copy the kit");
    };
    auto base = [&](benchside::Run& r) {
        fs::remove_all(root / "PLAIN");
        r.Start();
        fs::copy(root / "SRC", root / "PLAIN", fs::copy_options::recursive);
        r.Stop();
        if (WholeFiles(root / "PLAIN") != kFiles)
            r.Fail("the plain copy did not copy the kit");
    };
    benchside::Compare(state, times, ours, base);
    times.Report(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFiles * std::int64_t(kFileSize));
}

} // namespace

BENCHMARK(BM_InstallScriptAgainstPlainCopy)->Unit(benchmark::kMillisecond)->Iterations(7);
