// Taking back a 1,000-file installation with the uninstaller beside `rm -r` of the same tree, in the
// same run. The ratio is uninstall time / rm time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "install/common/scripted_program_manager.h"
#include "install/uninstall/uninstaller.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000;

class AgreeingUi : public install::UninstallUi {
public:
    int MessageBox(const std::string&, unsigned) override { return 1; }
    bool Confirm(int, const std::string&) override { return true; }
};

const fs::path& Root()
{
    static fs::path root = platform::MakeTempFolder("uninstall-bench");
    return root;
}

// An installation in C:\PROG\APP (an installation folder lies below a drive's top folders): 1,000
// files of 4 KB in 10 folders, with its list.
void MakeInstallation()
{
    const fs::path& root = Root();
    fs::remove_all(root / "PROG");
    std::string list = "NA Demo\r\nLA English\r\nMD C:\\PROG\\\r\nMD C:\\PROG\\APP\\\r\n";
    std::string bytes(4096, 'x');
    for (int folder = 0; folder < 10; ++folder) {
        std::string dir = "D" + std::to_string(folder);
        fs::create_directories(root / "PROG" / "APP" / dir);
        list += "MD C:\\PROG\\APP\\" + dir + "\\\r\n";
        for (int i = 0; i < kFiles / 10; ++i) {
            std::string name = "F" + std::to_string(i) + ".BIN";
            std::ofstream(root / "PROG" / "APP" / dir / name, std::ios::binary) << bytes;
            list += "CP C:\\PROG\\APP\\" + dir + "\\" + name + "\r\n";
        }
    }
    list += "CP C:\\PROG\\APP\\UNINST.LST\r\n";
    std::ofstream(root / "PROG" / "APP" / "UNINST.LST", std::ios::binary) << list;
}

void Uninstall(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        MakeInstallation();
        install::DosPaths paths(Root());
        AgreeingUi ui;
        install::ScriptedProgramManager programs;
        install::CUninstallApp app(paths, ui, programs, nullptr, "C:\\WINDOWS\\");
        state.ResumeTiming();
        if (app.InitInstance("C:\\PROG\\APP\\UNINST.LST") != install::UninstallOutcome::Removed ||
            fs::exists(Root() / "PROG" / "APP"))
            state.SkipWithError("the uninstall left something");
    }
}

void RemoveRecursively(benchmark::State& state)
{
    std::string command = "rm -r '" + (Root() / "PROG" / "APP").string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        MakeInstallation();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("rm failed");
    }
}

} // namespace

BENCHMARK(RemoveRecursively)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Uninstall)->Unit(benchmark::kMillisecond)->MinTime(1.0);
