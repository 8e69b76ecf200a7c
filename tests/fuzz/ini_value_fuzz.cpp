// Reads untrusted bytes as an initialisation file (C:\WINDOWS\WIN.INI, an application's own): the
// value of a key in its section is found or not, never longer than a setting's text, and the tree's
// drag-scroll settings read from it are numbers from 0 to 99,999,999.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "import/app_data_folders.h"
#include "project/tree_drag.h"
#include "tests/fuzz/import_fuzz.h"

namespace {

// A file of this process's own for the input, removed at exit.
std::string InputFile()
{
    static char folder[] = "/tmp/ini-fuzz-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    static const std::string file = std::string(folder) + "/WIN.INI";
    std::atexit([] {
        ::unlink(file.c_str());
        ::rmdir(folder);
    });
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static importfuzz::SilentPrompts prompts;
    platform::SetCurrentPrompts(&prompts);
    static const std::string file = InputFile();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);

    for (const char* key : {"DragScrollDelay", "DragScrollInterval", "DragScrollInset", "Path"}) {
        const std::optional<std::string> value = importfolders::FindIniValue(file, "windows", key);
        if (value && value->size() > size)
            std::abort();
    }
    SetDragScrollSettingReader(
        [](const char* key) { return importfolders::FindIniValue(file, "windows", key); });
    const CDragScrollSettings settings = ReadDragScrollSettings();
    SetDragScrollSettingReader({});
    for (const int v : {settings.delay, settings.interval, settings.inset})
        if (v < 0 || v > 99'999'999)
            std::abort();
    return 0;
}
