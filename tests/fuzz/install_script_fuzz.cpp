// Splits untrusted bytes into install-script lines as the script runner does and parses each: the
// command word never holds a blank, and fields carry no white space at their ends unless a macro put
// a folder there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "install/setup/install_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    install::SetupEnvironment env;
    env.destination = "C:\\D\\";
    env.source = "A:\\";
    env.winDir = "C:\\W\\";
    env.winSysDir = "C:\\W\\S\\";
    env.commonFilesDir = "C:\\C";
    std::string_view text(reinterpret_cast<const char*>(data), size);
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
    return 0;
}
