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

// Never loads a module: it checks that what it is asked to unregister is a file of the installation's
// folder.
class CheckingRegistrar : public install::ServerRegistrar {
public:
    explicit CheckingRegistrar(fs::path folder) : m_folder(std::move(folder)) {}
    install::RegistrarCall Call(const fs::path& module, bool) override
    {
        std::error_code ec;
        const fs::path file = fs::read_symlink(module, ec);
        if (ec || file.parent_path() != m_folder)
            std::abort();
        return install::RegistrarCall::Done;
    }

private:
    fs::path m_folder;
};

fs::path Sandbox()
{
    static fs::path root = [] {
        fs::path folder = fs::temp_directory_path() / ("uninstall-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder / "C" / "PROG" / "APP");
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
    // The installation's own folder (one below the drive's root is no installation's own).
    const fs::path app = root / "C" / "PROG" / "APP";
    fs::create_directories(app);
    {
        std::ofstream out(app / "UNINST.LST", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    install::DosPaths paths(root / "C");
    QuietUi ui;
    install::ScriptedProgramManager programs;
    std::ofstream(app / "M.SO") << "m";
    CheckingRegistrar registrar(fs::canonical(app));
    install::CUninstallApp uninstaller(paths, ui, programs, nullptr, "C:\\WINDOWS\\", &registrar);
    uninstaller.InitInstance("C:\\PROG\\APP\\UNINST.LST");
    if (!fs::exists(root / "C" / "KEEP" / "K.TXT") || !fs::exists(root / "OUT.TXT"))
        std::abort();
    return 0;
}
