// Taking back a 1,000-file installation with the uninstaller beside a plain recursive removal of the
// same tree in this process (std::filesystem::remove_all; no shell and no program started), timed in
// the same iteration. Each side removes its own copy of the same installation, made before the timer,
// and both copies must be gone afterwards. Counters: the first iteration (cold) and the median of the
// others with their ratios (bench/side_by_side.h).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/side_by_side.h"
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
void MakeInstallation(const std::string& top = "PROG")
{
    const fs::path& root = Root();
    fs::remove_all(root / top);
    std::string list = "NA Demo\r\nLA English\r\nMD C:\\PROG\\\r\nMD C:\\PROG\\APP\\\r\n";
    std::string bytes(4096, 'x');
    for (int folder = 0; folder < 10; ++folder) {
        std::string dir = "D" + std::to_string(folder);
        fs::create_directories(root / top / "APP" / dir);
        list += "MD C:\\PROG\\APP\\" + dir + "\\\r\n";
        for (int i = 0; i < kFiles / 10; ++i) {
            std::string name = "F" + std::to_string(i) + ".BIN";
            std::ofstream(root / top / "APP" / dir / name, std::ios::binary) << bytes;
            list += "CP C:\\PROG\\APP\\" + dir + "\\" + name + "\r\n";
        }
    }
    list += "CP C:\\PROG\\APP\\UNINST.LST\r\n";
    std::ofstream(root / top / "APP" / "UNINST.LST", std::ios::binary) << list;
}

void BM_UninstallAgainstPlainRemoval(benchmark::State& state)
{
    // 1,000 files and 11 folders removed, a step each.
    benchside::SideBySide times(benchside::FloorMs(0, 1011.0));
    auto ours = [&](benchside::Run& r) {
        MakeInstallation();
        install::DosPaths paths(Root());
        AgreeingUi ui;
        install::ScriptedProgramManager programs;
        install::CUninstallApp app(paths, ui, programs, nullptr, "C:\\WINDOWS\\");
        r.Start();
        const auto outcome = app.InitInstance("C:\\PROG\\APP\\UNINST.LST");
        r.Stop();
        if (outcome != install::UninstallOutcome::Removed || fs::exists(Root() / "PROG" / "APP"))
            r.Fail("the uninstall left something");
    };
    auto base = [&](benchside::Run& r) {
        MakeInstallation("PLAIN");
        r.Start();
        fs::remove_all(Root() / "PLAIN" / "APP");
        r.Stop();
        if (fs::exists(Root() / "PLAIN" / "APP"))
            r.Fail("the plain removal left something");
    };
    benchside::Compare(state, times, ours, base);
    times.Report(state);
}

} // namespace

BENCHMARK(BM_UninstallAgainstPlainRemoval)->Unit(benchmark::kMillisecond)->Iterations(7);
