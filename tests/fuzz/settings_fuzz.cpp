// Reads untrusted bytes as a settings file. The store either takes the file (and then keeps every
// value it read across a write of its own) or sets it aside as damaged and starts from defaults.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/prompts.h"
#include "platform/settings_store.h"

namespace fs = std::filesystem;
using platform::SettingsStore;
using platform::SettingsValue;

namespace {

const fs::path& Folder()
{
    static const fs::path folder = [] {
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path f = base / ("phonara-settings-fuzz-" + std::to_string(getpid()));
        return f;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::ScriptedPrompts prompts;
    static platform::ScopedPrompts installed(prompts);
    // A fresh folder for each input, removed again at the end (libFuzzer may end the process without
    // running exit handlers).
    fs::create_directories(Folder());
    struct Cleanup {
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        }
    } cleanup;
    {
        std::ofstream out(Folder() / "user.settings", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::size_t reportsBefore = prompts.AskedSoFar().size();
    SettingsStore store(platform::SettingsScope::User, Folder());
    auto before = store.Read("software\\Zerant\\Phonara\\General", "A");
    bool damaged = prompts.AskedSoFar().size() != reportsBefore;
    if (damaged && (before || fs::exists(Folder() / "user.settings")))
        std::abort(); // a damaged file gives defaults and is moved aside
    if (!store.Write("software\\Zerant\\Phonara\\General", "Fuzz", SettingsValue::Int32(1)))
        std::abort();
    SettingsStore again(platform::SettingsScope::User, Folder());
    if (again.Read("software\\Zerant\\Phonara\\General", "A") != before)
        std::abort();
    if (again.Read("software\\Zerant\\Phonara\\General", "Fuzz") != SettingsValue::Int32(1))
        std::abort();
    return 0;
}
