// Witness tables: converting every record of a main table of 1,000 logged measurements of 100 result
// sets each (a common-result table of 100,000 records) against one plain loop that reads the same
// fields of the same records through the table reader into plain arrays. Both are timed in the same
// iteration, in alternating order, and both results are checked whole against the digests stored of
// today's; the counters give both times in milliseconds and their ratios (bench/side_by_side.h). The tables
// are written here from the table layout; the distribution tables are absent, so both sides read the common
// results. Our side converts as an import does, with the settings new documents take read once for all its
// conversions (reading them for each document checks the settings folder and file, many system calls
// that no import makes).
// Both sides meet the same pages (benchside::KeepHeap): the warm figures touch no fresh page, the cold
// ones start both sides on fresh pages. The side that ran first in the cold iteration touches fresh
// pages again in the second (its pages went back to the system before the other side's cold run), so
// the warm figure is the median of four.
#include <benchmark/benchmark.h>

#include "bench/conversion_memory.h"
#include "bench/side_by_side.h"

#include "bench/dbase_table_writer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "import/convert_witness.h"
#include "import/dbase.h"
#include "platform/paths.h"
#include "project/attached_file.h"
#include "project/instrument_doc.h"
#include "project/main_doc.h"
#include "project/measurement_bucket.h"
#include "project/measurement_info.h"
#include "project/project_root.h"
#include "project/view_collection.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMeasurements = 1000;
constexpr int kSets = 100;

const char* const kResults[] = {
    "OLOADPCT", "ELAPS_TIME", "NUMPEAKSA", "NUMPAKCL", "LPEAKA",  "LPEAKCL", "LEQA",    "LEQCL",   "LIMPA",
    "LIMPCL",   "LTM3AS",     "LTM3CLS",   "LTM3AF",   "LTM3CLF", "LTM3AI",  "LTM3CLI", "LTM5AS",  "LTM5CLS",
    "LTM5AF",   "LTM5CLF",    "LTM5AI",    "LTM5CLI",  "LMAXAS",  "LMAXCLS", "LMINAS",  "LMINCLS", "LMAXAF",
    "LMAXCLF",  "LMINAF",     "LMINCLF",   "LMAXAI",   "LMAXCLI", "LMINAI",  "LMINCLI"};
const char* const kOctaves[9] = {"_31HZ", "_63HZ", "_125HZ", "_250HZ", "_500HZ",
                                 "_1KHZ", "_2KHZ", "_4KHZ",  "_8KHZ"};

using bench_tables::Field;
using bench_tables::TableWriter;

const fs::path& Tables()
{
    static const fs::path folder = [] {
        const fs::path out = platform::MakeTempFolder("bench");
        fs::create_directories(out / "values");
        TableWriter main({{"CATEGORY", 'C', 8},
                          {"QM_VER", 'C', 12},
                          {"RANGE", 'C', 10},
                          {"OCTAVE3", 'L', 1},
                          {"FW_OBMEAS", 'C', 2},
                          {"START_DATE", 'D', 8},
                          {"START_TIME", 'C', 8},
                          {"END_DATE", 'D', 8},
                          {"END_TIME", 'C', 8},
                          {"MEAS_ID", 'N', 6},
                          {"NO_OF_MEAS", 'N', 6},
                          {"CRFILENAME", 'C', 12}});
        for (int m = 0; m < kMeasurements; ++m)
            main.Add({"COMMON", "QM4942 1.2", "30-120 dB", "F", "C", "20210304", "10:00:00", "20210304",
                      "12:00:00", std::to_string(m + 1), std::to_string(kSets), "CR.DBF"});
        main.Write(out / "W.DBF");
        std::vector<Field> fields = {{"MEAS_ID", 'N', 6},    {"SEQ_NUMBER", 'N', 6}, {"START_DATE", 'D', 8},
                                     {"START_TIME", 'C', 8}, {"END_DATE", 'D', 8},   {"END_TIME", 'C', 8},
                                     {"NUM_PAUSES", 'N', 4}, {"EXCLUDED", 'N', 4}};
        for (const char* r : kResults)
            fields.push_back({r, 'N', 7});
        for (const char* b : kOctaves)
            for (const char* k : {"LEQ", "LMIN", "LMAX"})
                fields.push_back({std::string(k) + b, 'N', 7});
        TableWriter cr(fields);
        for (int m = 0; m < kMeasurements; ++m)
            for (int s = 0; s < kSets; ++s) {
                std::vector<std::string> v = {std::to_string(m + 1),
                                              std::to_string(s),
                                              "20210304",
                                              "10:00:00",
                                              "20210304",
                                              "10:00:06",
                                              "0",
                                              s % 10 == 3 ? "1" : "0"};
                for (std::size_t i = 0; i < std::size(kResults) + 27; ++i)
                    v.push_back(std::to_string(40 + (s + static_cast<int>(i)) % 50) + ".5");
                cr.Add(v);
            }
        cr.Write(out / "values" / "CR.DBF");
        return out;
    }();
    return folder;
}

// The plain loop: every common-result record read field by field into plain arrays.
struct Plain {
    std::vector<double> values;
    std::size_t records = 0;
    void Run(const fs::path& table)
    {
        CdBase cr;
        cr.Open(table.string());
        std::vector<std::string> names(std::begin(kResults), std::end(kResults));
        for (const char* b : kOctaves)
            for (const char* k : {"LEQ", "LMIN", "LMAX"})
                names.push_back(std::string(k) + b);
        cr.GoToRecord(1);
        do {
            values.push_back(cr.GetFieldInt("MEAS_ID"));
            for (const std::string& n : names)
                values.push_back(cr.GetFieldDouble(n));
            values.push_back(cr.GetFieldDouble("NUM_PAUSES"));
            values.push_back(cr.GetFieldDouble("EXCLUDED"));
            ++records;
        } while (cr.NextRecord());
    }
};

// The digests of both sides' whole results on the tables above.
constexpr std::uint64_t kOursDigest = 0x4eb1369169db1565;
constexpr std::uint64_t kPlainDigest = 0x2d398be20575c40d;

void BM_ConvertWitnessTablesAgainstPlainLoop(benchmark::State& state)
{
    benchside::KeepHeap();
    const fs::path& folder = Tables();
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    project.OnNewDocument();
    CMeasurementBucket* bucket = project.GetProjectRoot()->GetMeasurementBucket();

    // The plain loop reads 100,000 records' fields through the table reader, a step a record.
    benchside::SideBySide times(benchside::FloorMs(0, 100000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            benchside::FreshHeapWhenCold(times);
            int made = 0;
            benchside::Digest d;
            benchside::Span took;
            // As an import runs its conversions: the settings the new documents take are read once.
            const auto begun = benchside::Now();
            auto settings = std::make_unique<CInstrumentDoc::SettingsReadOnce>();
            took += benchside::Now() - begun;
            for (std::uint32_t record = 1; record <= kMeasurements; ++record) {
                const auto t0 = benchside::Now();
                auto* collection = new CZRViewCollection(bucket, "W.DBF", 307, 307);
                auto* info = new CMeasurementInfo();
                collection->SetMeasurementInfo(info);
                if (ConvertWitnessTables(collection, (folder / "W.DBF").string(), record, info))
                    ++made;
                took += benchside::Now() - t0;
                // Every value each measurement holds (outside the timer), then freed as before.
                d.Number(benchside::ValuesDigest(collection).Value());
                delete collection;
            }
            const auto ending = benchside::Now();
            settings.reset();
            took += benchside::Now() - ending;
            r.Set(took);
            if (made != kMeasurements)
                r.Fail("measurements were not converted");
            benchside::Expect(r, "the converted values", d, kOursDigest);
        },
        [&](benchside::Run& r) {
            benchside::FreshHeapWhenCold(times);
            Plain plain;
            r.Start();
            plain.Run(folder / "values" / "CR.DBF");
            benchmark::DoNotOptimize(plain.values.data());
            r.Stop();
            if (plain.records != static_cast<std::size_t>(kMeasurements) * kSets)
                r.Fail("the plain loop lost records");
            benchside::Digest d;
            for (double v : plain.values)
                d.Rounded(v, 3);
            benchside::Expect(r, "the plain values", d, kPlainDigest);
        });
    times.Report(state);
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}
BENCHMARK(BM_ConvertWitnessTablesAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
