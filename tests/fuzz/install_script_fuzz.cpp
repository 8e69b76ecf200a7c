// Splits untrusted bytes into install-script lines as the script runner does and parses each: the
// command word never holds a blank, and fields carry no white space at their ends unless a macro put
// a folder there. Then runs the bytes as a whole script (its folders made, files copied, changed and
// deleted, the copier's records kept) in a sandbox: drive C is a folder of the run's own, and nothing
// outside it (the files beside it, the home and settings folders the run is given) may change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "install/common/scripted_program_manager.h"
#include "install/setup/install_script.h"

namespace fs = std::filesystem;

namespace {

// Every registration answers done: no module is ever loaded.
class NoModules : public install::ServerRegistrar {
public:
    install::RegistrarCall Call(const fs::path&, bool) override { return install::RegistrarCall::Done; }
};

fs::path SandboxPath()
{
    return fs::temp_directory_path() / ("install-script-fuzz-" + std::to_string(::getpid()));
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Drive C as each run finds it: the kit's files in C:\SRC, installed files in C:\KEEP.
void MakeDrive(const fs::path& drive)
{
    std::error_code ec;
    fs::remove_all(drive, ec);
    fs::create_directories(drive / "SRC" / "DISK2");
    fs::create_directories(drive / "KEEP");
    WriteFile(drive / "SRC" / "README.TXT", "read me");
    WriteFile(drive / "SRC" / "A.DLL", "module");
    WriteFile(drive / "SRC" / "DISK2.TAG", "tag");
    WriteFile(drive / "KEEP" / "K.TXT", "k");
    // A compressed program and its companion named in lower case, and an installed copy.
    WriteFile(drive / "SRC" / "tool.ex_", std::string("SZDD\x88\xf0'3A\x58\x00\x00\x00", 14) + "packed");
    WriteFile(drive / "SRC" / "tool.ver", "VERSION_INFO,00002.00001,0407\r\n");
    WriteFile(drive / "KEEP" / "TOOL.EXE", "installed");
}

// Everything below the sandbox but drive C: name, kind, mode, owner and bytes of each entry.
std::string Outside(const fs::path& root)
{
    std::vector<std::string> lines;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path() == root / "C") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        std::string line = it->path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            line += " " + bytes.str();
        } else if (S_ISLNK(st.st_mode)) {
            line += " -> " + fs::read_symlink(it->path(), ec).string();
        }
        lines.push_back(line);
    }
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

struct Sandbox {
    fs::path root;
    std::string outside; // as it was made
};

const Sandbox& TheSandbox()
{
    static Sandbox sandbox = [] {
        Sandbox made;
        made.root = SandboxPath();
        fs::create_directories(made.root / "home" / ".config");
        fs::create_directories(made.root / "machine");
        fs::create_directories(made.root / "OUTSIDE");
        WriteFile(made.root / "OUT.TXT", "o");
        WriteFile(made.root / "OUTSIDE" / "README.TXT", "outside");
        fs::permissions(made.root, fs::perms(0700));
        // Whatever the script does, the run's home and settings are the sandbox's.
        ::setenv("HOME", (made.root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (made.root / "home" / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (made.root / "home" / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (made.root / "home" / "state").c_str(), 1);
        ::setenv("PHONARA_MACHINE_SETTINGS_DIR", (made.root / "machine").c_str(), 1);
        ::setenv("PHONARA_USER_SETTINGS_DIR", (made.root / "home" / "settings").c_str(), 1);
        MakeDrive(made.root / "C");
        made.outside = Outside(made.root);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(SandboxPath(), ec);
        });
        return made;
    }();
    return sandbox;
}

void ParseEachLine(std::string_view text)
{
    install::SetupEnvironment env;
    env.destination = "C:\\D\\";
    env.source = "A:\\";
    env.winDir = "C:\\W\\";
    env.winSysDir = "C:\\W\\S\\";
    env.commonFilesDir = "C:\\C";
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        install::ScriptLine parsed = install::ParseScriptLine(line, env);
        if (parsed.command.find(' ') != std::string::npos)
            std::abort();
        for (const auto& field : parsed.fields)
            if (!field.empty() && (field.front() == ' ' || field.back() == ' '))
                std::abort();
    }
}

void RunScript(std::string_view text)
{
    const Sandbox& sandbox = TheSandbox();
    MakeDrive(sandbox.root / "C");
    install::SetupEnvironment env;
    env.destination = "C:\\DEST\\";
    env.source = "C:\\SRC\\";
    env.winDir = "C:\\WINDOWS\\";
    env.winSysDir = "C:\\WINDOWS\\SYSTEM\\";
    env.commonFilesDir = "C:\\COMMON";
    env.programGroup = "Zerant Applications";
    install::DosPaths paths(sandbox.root / "C");
    install::CInstallRecords records;
    install::ScriptedInstallerUi ui;
    install::DiskFileInstaller installer;
    install::CFileCopier copier(records, paths, ui, installer);
    install::ScriptedProgramManager programs;
    install::CProgManClient client(programs);
    NoModules registrar;
    install::CInstallScript script(env, records, paths, ui, copier, client, registrar);
    // The run's own path: the script reads the kit's SETUP.INI itself.
    WriteFile(sandbox.root / "C" / "SRC" / "SETUP.INI", std::string(text));
    script.RunInstallScript();
    if (Outside(sandbox.root) != sandbox.outside)
        std::abort(); // the script changed something outside drive C
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseEachLine(text);
    RunScript(text);
    return 0;
}
