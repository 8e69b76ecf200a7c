// Dose Tabulator tables of 10,000 minute records: converting every record of a main table (100
// measurements of 100 minutes, and 10 measurements of 1,000 minutes) against one plain loop that reads
// the same fields of the same records through the table reader into plain arrays. Both are timed in
// the same iteration, in alternating order, and both results are checked whole against the digests
// stored of today's; the counters give both times in milliseconds and their ratios
// (bench/side_by_side.h). The tables are written here from the table layout. Our side converts as an
// import does, with the settings new documents take read once for all its conversions (reading them
// for each document checks the settings folder and file, many system calls that no import makes).
// Both sides meet the same pages (benchside::KeepHeap): the warm figures touch no fresh page, the cold
// ones start both sides on fresh pages.
#include <benchmark/benchmark.h>

#include "bench/conversion_memory.h"
#include "bench/side_by_side.h"

#include "bench/dbase_table_writer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "import/convert_3713.h"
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

const char* const kTexts[] = {"LOCATN_ID",  "OPERATOR",   "ID_TEXT",    "KEY_WORD",
                              "EXCHNGRATE", "ID_NUMBER",  "SETUP_NUMB", "MICROPHONE",
                              "P_DATAFILE", "INS_DETECT", "INS_PEAK_F"};
const char* const kNumbers[] = {"THRESHOLD", "CAL_ADJUST", "PCT100LEVL", "OVR_MAXP",   "OVR_MAX",  "OVR_LEQ",
                                "LEPD",      "SEL",        "SE_PA2H",    "SE_8H_PA2H", "DOSE_PTC", "DOSE_8H"};
const char* const kTimes[] = {"START_TIME", "END_TIME", "PAUSE", "DAILY_EXP"};

using bench_tables::Field;
using bench_tables::TableWriter;

fs::path Tables(int kMeasurements, int kMinutes)
{
    {
        const fs::path out = platform::MakeTempFolder("bench");
        fs::create_directories(out / "VALUES");
        std::vector<Field> fields = {{"CATEGORY", 'C', 8}, {"START_DATE", 'D', 8}};
        for (const char* t : kTexts)
            fields.push_back({t, 'C', 12});
        for (const char* n : kNumbers)
            fields.push_back({n, 'N', 8});
        for (const char* t : kTimes)
            fields.push_back({t, 'C', 8});
        TableWriter main(fields);
        for (int m = 0; m < kMeasurements; ++m) {
            std::vector<std::string> v = {"DOSE", "20210304"};
            for (const char* t : kTexts)
                v.push_back(std::string(t) == "P_DATAFILE"   ? "V" + std::to_string(m) + ".DBF"
                            : std::string(t) == "EXCHNGRATE" ? "3"
                            : std::string(t) == "INS_DETECT" ? "S"
                                                             : "Site " + std::to_string(m));
            for (std::size_t i = 0; i < std::size(kNumbers); ++i)
                v.push_back(std::to_string(70 + static_cast<int>(i)) + ".5");
            v.insert(v.end(), {"08:00:00", "09:40:00", "00:05:00", "08:00:00"});
            main.Add(v);
        }
        main.Write(out / "DOSE.DBF");
        for (int m = 0; m < kMeasurements; ++m) {
            TableWriter values({{"TIME", 'C', 8},
                                {"PARAM1", 'N', 6},
                                {"PARAM2", 'N', 6},
                                {"PARAM3", 'N', 6},
                                {"PAUSE", 'L', 1},
                                {"OVERLOAD", 'L', 1},
                                {"EXCLUDED", 'L', 1}});
            for (int i = 0; i < kMinutes; ++i) {
                char time[16];
                std::snprintf(time, sizeof time, "%02d:%02d:00", 8 + i / 60, i % 60);
                values.Add({time, std::to_string(60 + i % 30) + ".5", std::to_string(70 + i % 30) + ".5",
                            std::to_string(100 + i % 30) + ".5", i % 25 == 7 ? "T" : "F",
                            i % 40 == 3 ? "T" : "F", i % 50 == 9 ? "T" : "F"});
            }
            values.Write(out / "VALUES" / ("V" + std::to_string(m) + ".DBF"));
        }
        return out;
    }
}

// The plain loop: every main record and every minute of its values table read field by field.
struct Plain {
    std::vector<double> values;
    std::vector<std::string> texts;
    std::size_t minutes = 0;
    void Run(const fs::path& folder)
    {
        CdBase main;
        main.Open((folder / "DOSE.DBF").string());
        main.GoToRecord(1);
        do {
            for (const char* t : kTexts)
                texts.push_back(main.GetFieldText(t));
            for (const char* n : kNumbers)
                values.push_back(main.GetFieldDouble(n));
            for (const char* t : kTimes)
                values.push_back(main.GetFieldTime(t));
            values.push_back(main.GetFieldDate("START_DATE").GetTime());
            CdBase minutesTable;
            minutesTable.Open(
                CConvert3713::ValuesTablePath(folder.string(), main.GetFieldText("P_DATAFILE")));
            minutesTable.GoToRecord(1);
            do {
                values.push_back(minutesTable.GetFieldTime("TIME"));
                values.push_back(minutesTable.GetFieldDouble("PARAM1"));
                values.push_back(minutesTable.GetFieldDouble("PARAM2"));
                values.push_back(minutesTable.GetFieldDouble("PARAM3"));
                values.push_back(minutesTable.IsFieldTrue("OVERLOAD"));
                values.push_back(minutesTable.IsFieldTrue("EXCLUDED"));
                values.push_back(minutesTable.IsFieldTrue("PAUSE"));
                ++minutes;
            } while (minutesTable.NextRecord());
        } while (main.NextRecord());
    }
};

// The digests of both sides' whole results on the tables above, for 100 and for 10 measurements.
constexpr std::uint64_t kOurs100 = 0x567e98b0e4e9c895, kOurs10 = 0x31ee8e97fb3a3d45;
constexpr std::uint64_t kPlain100 = 0xdabecefebfd13aff, kPlain10 = 0xd9053799328c92aa;

void BM_ConvertDoseTabulatorAgainstPlainLoop(benchmark::State& state)
{
    benchside::KeepHeap();
    const int kMeasurements = static_cast<int>(state.range(0));
    const int kMinutes = 10000 / kMeasurements;
    const fs::path folder = Tables(kMeasurements, kMinutes);
    CMainDoc project;
    project.m_bAutoDelete = false;
    GetMainApp().m_pOpenProject = &project;
    SetOpenAttachedFileList(&project);
    project.OnNewDocument();
    CMeasurementBucket* bucket = project.GetProjectRoot()->GetMeasurementBucket();

    // The plain loop reads 10,000 minutes of records, a step a minute.
    benchside::SideBySide times(benchside::FloorMs(0, 10000.0));
    benchside::Compare(
        state, times,
        [&](benchside::Run& r) {
            benchside::FreshHeapWhenCold(times);
            int made = 0;
            std::vector<CZRViewCollection*> collections;
            r.Start();
            // As an import runs its conversions: the settings the new documents take are read once.
            const CInstrumentDoc::SettingsReadOnce settings;
            for (std::uint32_t record = 1; record <= static_cast<std::uint32_t>(kMeasurements); ++record) {
                auto* collection = new CZRViewCollection(bucket, "DOSE.DBF", 346, 346);
                auto* info = new CMeasurementInfo();
                collection->SetMeasurementInfo(info);
                CInstrumentDoc* doc =
                    CConvert3713().Convert(collection, (folder / "DOSE.DBF").string(), record, info);
                if (doc && dynamic_cast<CProfileDoc*>(doc))
                    ++made;
                collections.push_back(collection);
            }
            r.Stop();
            // Every value of every measurement (outside the timer), then freed.
            benchside::Digest d;
            for (CZRViewCollection* c : collections) {
                d.Number(benchside::ValuesDigest(c).Value());
                delete c;
            }
            if (made != kMeasurements)
                r.Fail("measurements were not converted");
            benchside::Expect(r, "the converted values of " + std::to_string(kMeasurements), d,
                              kMeasurements == 100 ? kOurs100 : kOurs10);
        },
        [&](benchside::Run& r) {
            benchside::FreshHeapWhenCold(times);
            Plain plain;
            r.Start();
            plain.Run(folder);
            benchmark::DoNotOptimize(plain.values.data());
            r.Stop();
            if (plain.minutes != static_cast<std::size_t>(kMeasurements) * kMinutes)
                r.Fail("the plain loop lost records");
            benchside::Digest d;
            for (const auto& v : plain.values)
                d.Rounded(v, 3);
            for (const auto& t : plain.texts)
                d.Add(t);
            benchside::Expect(r, "the plain values of " + std::to_string(kMeasurements), d,
                              kMeasurements == 100 ? kPlain100 : kPlain10);
        });
    times.Report(state);
    GetMainApp().m_pOpenProject = nullptr;
    SetOpenAttachedFileList(nullptr);
}
BENCHMARK(BM_ConvertDoseTabulatorAgainstPlainLoop)
    ->Arg(100)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
