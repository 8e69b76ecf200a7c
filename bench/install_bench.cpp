// Installing a kit of 1,000 files (50 MB) with the install script beside `cp -r` of the same kit into
// the same kind of folder, in the same run. The ratio is script time / copy time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

void InstallScript(benchmark::State& state)
{
    const fs::path& root = Kit();
    for (auto _ : state) {
        state.PauseTiming();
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
        state.ResumeTiming();
        if (!script.RunInstallScript())
            state.SkipWithError("the install stopped");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFiles * std::int64_t(kFileSize));
}

void CopyRecursively(benchmark::State& state)
{
    const fs::path& root = Kit();
    std::string command = "cp -r '" + (root / "SRC").string() + "' '" + (root / "DEST").string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root / "DEST");
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFiles * std::int64_t(kFileSize));
}

} // namespace

BENCHMARK(CopyRecursively)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(InstallScript)->Unit(benchmark::kMillisecond)->MinTime(2.0);
