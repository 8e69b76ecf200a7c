// Imports: the walk over a 200 MB analyser block file of 10^5 blocks against a plain memchr scan for
// "{" over the same bytes, and reading every field of every record of a 1,000,000-record dBASE table
// against a plain loop that copies the same field bytes out of the file (and, beside it, out of the
// file's bytes already in memory). Each benchmark times both sides in the same
// iteration and reports them as counters (milliseconds) with their ratio. The table's header and first
// 10,000 records are written by Debian's python3-dbf, the rest repeat them; python3-dbfread's time to
// read every field of the same table is reported beside it when it is installed.
#include <benchmark/benchmark.h>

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

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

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
    double walkMs = 0, scanMs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        CConvert6150 convert(-8301);
        benchmark::DoNotOptimize(convert.ParseBlocks(bytes, static_cast<std::uint32_t>(bytes.size())));
        auto t1 = Clock::now();
        std::size_t braces = 0;
        for (const char *p = bytes.data(), *end = p + bytes.size();
             (p = static_cast<const char*>(std::memchr(p, '{', static_cast<std::size_t>(end - p)))); ++p)
            ++braces;
        benchmark::DoNotOptimize(braces);
        auto t2 = Clock::now();
        walkMs += Ms(t1 - t0);
        scanMs += Ms(t2 - t1);
    }
    state.counters["walk_ms"] = walkMs / static_cast<double>(state.iterations());
    state.counters["memchr_ms"] = scanMs / static_cast<double>(state.iterations());
    state.counters["ratio"] = walkMs / scanMs;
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
    double readMs = 0, copyMs = 0, memoryMs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        CdBase table;
        if (!table.Open(path))
            state.SkipWithError("the table does not open");
        std::vector<std::string> names;
        for (const auto& field : table.GetFields())
            names.push_back(field.name);
        std::size_t total = 0;
        do {
            for (const std::string& name : names)
                total += table.GetFieldText(name).size();
        } while (table.NextRecord());
        benchmark::DoNotOptimize(total);
        auto t1 = Clock::now();
        // The baseline: the same field bytes copied out of the file, read as the reader reads it, in
        // blocks of whole records of about 64 KiB.
        std::size_t copied = 0;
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
                    for (const auto& field : table.GetFields()) {
                        std::string text(record + field.offset, static_cast<std::size_t>(field.length));
                        copied += text.size();
                        benchmark::DoNotOptimize(text.data());
                    }
                }
            }
        }
        benchmark::DoNotOptimize(copied);
        auto t2 = Clock::now();
        // The same out of the bytes already in memory.
        std::size_t copiedInMemory = 0;
        for (std::uint32_t r = 0; r < kRecords; ++r) {
            const char* record = bytes.data() + headerLength + r * recordLength;
            for (const auto& field : table.GetFields()) {
                std::string text(record + field.offset, static_cast<std::size_t>(field.length));
                copiedInMemory += text.size();
                benchmark::DoNotOptimize(text.data());
            }
        }
        benchmark::DoNotOptimize(copiedInMemory);
        auto t3 = Clock::now();
        readMs += Ms(t1 - t0);
        copyMs += Ms(t2 - t1);
        memoryMs += Ms(t3 - t2);
        if (total != copied || total != copiedInMemory)
            state.SkipWithError("the reader and the copy disagree");
    }
    state.counters["reader_ms"] = readMs / static_cast<double>(state.iterations());
    state.counters["copy_ms"] = copyMs / static_cast<double>(state.iterations());
    state.counters["ratio"] = readMs / copyMs;
    state.counters["memory_copy_ms"] = memoryMs / static_cast<double>(state.iterations());
    state.counters["memory_ratio"] = readMs / memoryMs;

    // python3-dbfread over the same table, once.
    if (std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") == 0) {
        const std::string script =
            "import sys, time, dbfread\n"
            "t = time.perf_counter()\n"
            "n = 0\n"
            "for r in dbfread.DBF(sys.argv[1], encoding='cp850', load=False, raw=True):\n"
            "    for v in r.values(): n += len(v)\n"
            "print((time.perf_counter() - t) * 1000)\n";
        const std::string file = (std::filesystem::path(path).parent_path() / "read.py").string();
        std::ofstream(file) << script;
        if (FILE* p = popen(("/usr/bin/python3 " + file + " " + path).c_str(), "r")) {
            double ms = 0;
            if (std::fscanf(p, "%lf", &ms) == 1)
                state.counters["dbfread_ms"] = ms;
            pclose(p);
        }
    }
}
BENCHMARK(BM_TableFieldsAgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
