// Runs the uninstaller on untrusted bytes as its list, in a sandbox: whatever the list says, the file
// outside the drive and the file in a folder right below the drive's root stay.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "install/common/scripted_program_manager.h"
#include "install/uninstall/uninstaller.h"

namespace fs = std::filesystem;

namespace {

class QuietUi : public install::UninstallUi {
public:
    int MessageBox(const std::string&, unsigned) override { return 1; }
    bool Confirm(int, const std::string&) override { return true; }
};

fs::path Sandbox()
{
    static fs::path root = [] {
        fs::path folder = fs::temp_directory_path() / ("uninstall-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder / "C" / "APP");
        fs::create_directories(folder / "C" / "KEEP");
        std::ofstream(folder / "C" / "KEEP" / "K.TXT") << "k";
        std::ofstream(folder / "OUT.TXT") << "o";
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("uninstall-fuzz-" + std::to_string(::getpid())), ec);
        });
        return folder;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fs::path root = Sandbox();
    fs::create_directories(root / "C" / "APP");
    {
        std::ofstream out(root / "C" / "APP" / "UNINST.LST", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    install::DosPaths paths(root / "C");
    QuietUi ui;
    install::ScriptedProgramManager programs;
    install::CUninstallApp app(paths, ui, programs, nullptr, "C:\\WINDOWS\\");
    app.InitInstance("C:\\APP\\UNINST.LST");
    if (!fs::exists(root / "C" / "KEEP" / "K.TXT") || !fs::exists(root / "OUT.TXT"))
        std::abort();
    return 0;
}
