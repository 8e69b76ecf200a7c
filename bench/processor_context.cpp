// Every benchmark program records the processor it runs on in its report's context (cpu_vendor,
// cpu_family, cpu_model, as /proc/cpuinfo gives them for the first processor), so that
// scripts/bench-ceilings checks the report against that processor's ceilings. Where the system does
// not say all three, nothing is recorded and the checker says so.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace {

std::string Trimmed(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

void RecordProcessor()
{
    constexpr std::array<std::pair<std::string_view, const char*>, 3> fields = {
        {{"vendor_id", "cpu_vendor"}, {"cpu family", "cpu_family"}, {"model", "cpu_model"}}};
    std::array<std::string, 3> values;
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // The first processor's block ends at its first empty line.
    while (std::getline(cpuinfo, line) && !Trimmed(line).empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Trimmed(std::string_view(line).substr(0, colon));
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (name == fields[i].first && values[i].empty())
                values[i] = Trimmed(std::string_view(line).substr(colon + 1));
    }
    for (const std::string& value : values)
        if (value.empty() || value.find_first_of(" \t") != std::string::npos)
            return;
    for (std::size_t i = 0; i < fields.size(); ++i)
        benchmark::AddCustomContext(fields[i].second, values[i]);
}

// Before main: the context is written when the program's benchmarks start.
const bool recorded = (RecordProcessor(), true);

} // namespace
