// Imports: the walk over a 200 MB analyser block file of 10^5 blocks against a plain memchr scan for
// "{" over the same bytes, and reading every field of every record of a 1,000,000-record dBASE table
// against a plain loop that copies the same field bytes out of the file (and, beside it, out of the
// file's bytes already in memory, suffix _memory). Each benchmark times both sides in the same
// iteration, in alternating order, and reports them as counters (milliseconds) with their ratios
// (bench/side_by_side.h); the walk must reach the last blocks the scan finds, and every side must
// give every field of every record whole. The table's header and first 10,000 records are written by
// Debian's python3-dbf, the rest repeat them.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/convert_6150.h"
#include "import/dbase.h"
#include "platform/paths.h"

namespace {

// 10^5 blocks of about 2 KB each, 204 MB in all; the data bytes hold no "{".
const std::string& BlockFile()
{
    static const std::string file = [] {
        std::string out;
        out.reserve(205u << 20);
        std::string data(2000, '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 37) % 120);
        const char* names[] = {"CProfileData", "CBroadParam", "COctaveStat", "CPeriodicReportLogList"};
        for (int b = 0; b < 100000; ++b) {
            char head[64];
            std::snprintf(head, sizeof head, "%s x %10zu{\n", names[b % 4], data.size());
            out += head;
            out += data;
            out += "}\r\n\n";
        }
        return out;
    }();
    return file;
}

void BM_BlockWalkAgainstMemchr(benchmark::State& state)
{
    const std::string& file = BlockFile();
    // The "CMeasPar03" layout is what lets the walk go on to the end.
    const std::string bytes = "CMeasPar03 x          0{\n}\r\n\n" + file;
    // Scanning 204 MB with memchr.
    benchside::SideBySide times(benchside::FloorMs(204e6));
    std::uint32_t walked[4] = {};
    std::size_t braces = 0, lastBraces[4] = {};
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            CConvert6150 convert(-8301);
            r.Start();
            const bool parsed = convert.ParseBlocks(bytes, static_cast<std::uint32_t>(bytes.size()));
            r.Stop();
            if (!parsed)
                r.Fail("the walk stopped");
            // The data of the last block of each kind.
            const CConvert6150::Block kinds[] = {CConvert6150::bProfileData, CConvert6150::bBroadParam,
                                                 CConvert6150::bOctaveStat,
                                                 CConvert6150::bPeriodicReportLogList};
            for (int k = 0; k < 4; ++k)
                walked[k] = convert.BlockOffset(kinds[k]);
        },
        [&](benchside::Run& r) {
            braces = 0;
            std::size_t last[4] = {};
            r.Start();
            for (const char *p = bytes.data(), *end = p + bytes.size();
                 (p = static_cast<const char*>(std::memchr(p, '{', static_cast<std::size_t>(end - p)))); ++p)
                last[braces++ % 4] = static_cast<std::size_t>(p - bytes.data());
            benchmark::DoNotOptimize(braces);
            r.Stop();
            // The last four braces, of blocks 99,996 to 99,999 (one of each kind), in block order.
            for (int k = 0; k < 4; ++k)
                lastBraces[k] = last[(braces + static_cast<std::size_t>(k)) % 4];
            if (braces != 100001)
                r.Fail("the scan did not find every block");
        },
        [&] {
            for (int k = 0; k < 4; ++k)
                if (walked[k] != lastBraces[k] + 2)
                    return std::string("the walk did not reach the last blocks the scan found");
            return std::string();
        });
    times.Report(state);
}
BENCHMARK(BM_BlockWalkAgainstMemchr)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr std::uint32_t kRecords = 1000000;

// The table: python3-dbf writes 10,000 records; they are repeated to 1,000,000. Empty when python3-dbf
// is not installed.
std::string TablePath()
{
    static const std::string path = []() -> std::string {
        const std::filesystem::path folder = platform::MakeTempFolder("dbf");
        const std::filesystem::path script = folder / "write.py", table = folder / "t.dbf";
        std::ofstream(script)
            << "import sys, datetime, warnings\nwarnings.simplefilter('ignore')\nimport dbf\n"
               "t = dbf.Table(sys.argv[1], 'NAME C(10); LEVEL N(8,1); DAY D; FLAG L; NOTE C(20)',"
               " dbf_type='db3', codepage='cp850')\n"
               "t.open(dbf.READ_WRITE)\n"
               "for i in range(10000):\n"
               "    t.append(('R%05d' % i, i * 0.5, datetime.date(2000 + i % 20, 1 + i % 12, 1),"
               " i % 2 == 0, 'note %d' % i))\n"
               "t.close()\n";
        if (std::system(
                ("/usr/bin/python3 -W ignore " + script.string() + " " + table.string() + " 2>/dev/null")
                    .c_str()) != 0)
            return {};
        std::ifstream in(table, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::size_t headerLength =
            static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        const std::size_t recordLength =
            static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
        const std::string records = bytes.substr(headerLength, 10000 * recordLength);
        std::string out = bytes.substr(0, headerLength);
        for (std::uint32_t i = 0; i < kRecords / 10000; ++i)
            out += records;
        std::memcpy(out.data() + 4, &kRecords, 4);
        std::ofstream(table, std::ios::binary | std::ios::trunc) << out;
        return table.string();
    }();
    return path;
}

void BM_TableFieldsAgainstCopy(benchmark::State& state)
{
    const std::string path = TablePath();
    if (path.empty()) {
        state.SkipWithError("python3-dbf is not installed");
        return;
    }
    // The bytes in memory for the second baseline, which leaves reading the file out.
    std::ifstream whole(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    const std::size_t headerLength =
        static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const std::size_t recordLength =
        static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    // 1,000,000 records' bytes copied into their fields (from the file and from memory).
    benchside::SideBySide copyTimes(benchside::FloorMs(1e6 * static_cast<double>(recordLength))),
        memoryTimes(benchside::FloorMs(1e6 * static_cast<double>(recordLength)));
    std::vector<CdBase::Field> fields;
    {
        CdBase table;
        if (!table.Open(path)) {
            state.SkipWithError("the table does not open");
            return;
        }
        fields = table.GetFields();
    }
    std::size_t total = 0, copied = 0, copiedInMemory = 0;
    auto read = [&]() -> benchside::Span {
        const auto t0 = benchside::Now();
        CdBase table;
        if (!table.Open(path))
            return {};
        std::vector<std::string> names;
        for (const auto& field : table.GetFields())
            names.push_back(field.name);
        total = 0;
        do {
            for (const std::string& name : names)
                total += table.GetFieldText(name).size();
        } while (table.NextRecord());
        benchmark::DoNotOptimize(total);
        return benchside::Now() - t0;
    };
    // The baseline: the same field bytes copied out of the file, read as the reader reads it, in
    // blocks of whole records of about 64 KiB.
    auto copy = [&]() {
        const auto t0 = benchside::Now();
        copied = 0;
        {
            std::ifstream in(path, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(headerLength));
            const std::size_t blockRecords = std::max<std::size_t>(1, (std::size_t{1} << 16) / recordLength);
            std::vector<char> block(blockRecords * recordLength);
            for (std::uint32_t r = 0; r < kRecords; r += blockRecords) {
                const std::size_t n = std::min<std::size_t>(blockRecords, kRecords - r);
                in.read(block.data(), static_cast<std::streamsize>(n * recordLength));
                for (std::size_t k = 0; k < n; ++k) {
                    const char* record = block.data() + k * recordLength;
                    for (const auto& field : fields) {
                        std::string text(record + field.offset, static_cast<std::size_t>(field.length));
                        copied += text.size();
                        benchmark::DoNotOptimize(text.data());
                    }
                }
            }
        }
        benchmark::DoNotOptimize(copied);
        return benchside::Now() - t0;
    };
    // The same out of the bytes already in memory.
    auto copyInMemory = [&]() {
        const auto t0 = benchside::Now();
        copiedInMemory = 0;
        for (std::uint32_t r = 0; r < kRecords; ++r) {
            const char* record = bytes.data() + headerLength + r * recordLength;
            for (const auto& field : fields) {
                std::string text(record + field.offset, static_cast<std::size_t>(field.length));
                copiedInMemory += text.size();
                benchmark::DoNotOptimize(text.data());
            }
        }
        benchmark::DoNotOptimize(copiedInMemory);
        return benchside::Now() - t0;
    };
    for (auto _ : state) {
        benchside::Span ours, base, memory;
        if (copyTimes.OursFirst()) {
            ours = read();
            base = copy();
            memory = copyInMemory();
        } else {
            memory = copyInMemory();
            base = copy();
            ours = read();
        }
        // Every field of every record, whole, on every side.
        const std::size_t whole = std::size_t{kRecords} * (recordLength - 1);
        if (total != whole || copied != whole || copiedInMemory != whole) {
            state.SkipWithError("the reader and the copies did not give every field whole");
            break;
        }
        copyTimes.Add(ours, base);
        memoryTimes.Add(ours, memory);
    }
    copyTimes.Report(state);
    memoryTimes.Report(state, "_memory");
}
BENCHMARK(BM_TableFieldsAgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
