// The ceilings check of `make bench` (scripts/bench-ceilings) over results written as the benchmark
// programs write them: every ratio shown with its ceiling, and a failure naming the benchmark for a
// ratio above its ceiling, a comparison without one, a malformed ceilings file, a ratio at or below 0
// or not finite, a comparison stating no floor for its baseline and a baseline faster than its floor; the
// median of a program's runs, a cold ratio's over both orders of its first iteration, or from each
// side's first times where that side went first; the ceilings of the processor the reports record,
// else the largest any processor's section gives; a program that stopped before its end named as such.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

struct CheckRun {
    int status = -1;
    std::string output;
};

CheckRun CheckCeilings(const testenv::TempDir& dir, const std::string& ceilings,
                       const std::vector<std::string>& results = {"a_bench.json"},
                       const std::string& options = "")
{
    testenv::WriteFileBytes(dir.path() / "ceilings", ceilings);
    std::string command = "python3 '" + testenv::SourcePath("scripts/bench-ceilings").string() + "' " +
                          options + " '" + (dir.path() / "ceilings").string() + "'";
    for (const auto& r : results)
        command += " '" + (dir.path() / r).string() + "'";
    command += " 2>&1";
    CheckRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A program's results: a benchmark with warm and cold ratios in wall and processor time and one with
// a suffixed wall ratio only, each stating its baseline's floor. CPU_RATIO, BASE_MS and FLOOR replace
// the marks of the same names.
std::string Results(const std::string& cpuRatio = "2.25", const std::string& baseMs = "4.0",
                    const std::string& floor = R"("base_floor_ms_4k": 0.5,)")
{
    std::string s = R"({
  "context": {"date": "today"},
  "benchmarks": [
    {"name": "BM_Convert/iterations:3", "run_type": "iteration", "iterations": 3, "real_time": 5.0,
     "ratio": 2.5, "cpu_ratio": CPU_RATIO, "cold_ratio": 4.0, "cold_cpu_ratio": 3.5, "ours_ms": 10.0,
     "base_ms": BASE_MS, "cold_base_ms": 2.5, "base_floor_ms": 1.0},
    {"name": "BM_Tables/100", "run_type": "iteration", "iterations": 1, "ratio_4k": 1.5, FLOOR "base_ms_4k": 3.0}
  ]
})";
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"CPU_RATIO", cpuRatio}, {"BASE_MS", baseMs}, {"FLOOR", floor}})
        s.replace(s.find(mark), mark.size(), value);
    return s;
}

// RESULTS with its context recording the processor PROCESSOR ("vendor family model"), as the
// benchmark programs record it.
std::string OnProcessor(std::string results, const std::string& processor)
{
    std::string vendor(16, '\0'), family(16, '\0'), model(16, '\0');
    std::sscanf(processor.c_str(), "%15s %15s %15s", vendor.data(), family.data(), model.data());
    const std::string context = R"({"date": "today", "cpu_vendor": ")" + std::string(vendor.c_str()) +
                                R"(", "cpu_family": ")" + family.c_str() + R"(", "cpu_model": ")" +
                                model.c_str() + R"("})";
    const std::string mark = R"({"date": "today"})";
    results.replace(results.find(mark), mark.size(), context);
    return results;
}

} // namespace

TEST(BenchCeilings, RatiosAgainstTheirCeilings)
{
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir.path() / "a_bench.json", Results());
    const std::string limits = "# the limits\n"
                               "a_bench BM_Convert cold_cpu_ratio 4   # cold\n"
                               "a_bench BM_Tables/100 ratio_4k 2\n";
    const struct {
        const char* what;
        std::string ceilings;
        int status;
        const char* said; // in the output
    } cases[] = {
        {"within", limits + "a_bench BM_Convert cpu_ratio 3\n", 0, "a_bench BM_Convert"},
        {"above", limits + "a_bench BM_Convert cpu_ratio 2\n", 1,
         "above its ceiling: a_bench BM_Convert cpu_ratio 2.25 > 2"},
        {"a warm ratio without a ceiling", limits, 1, "no ceiling in"},
        {"a ceiling of a ratio not reported",
         limits + "a_bench BM_Convert cpu_ratio 3\na_bench BM_Gone ratio 2\n", 1,
         "BM_Gone ratio names a ratio no benchmark reported"},
        {"a malformed line", limits + "a_bench BM_Convert cpu_ratio three\n", 1, "not '<program>"},
        {"a second ceiling", limits + "a_bench BM_Convert cpu_ratio 3\na_bench BM_Convert cpu_ratio 4\n", 1,
         "a second ceiling"},
        {"a second section for a processor",
         "[Vendor family 6 model 1]\n" + limits +
             "a_bench BM_Convert cpu_ratio 3\n[Vendor family 6 model 1]\n",
         1, "a second section for Vendor family 6 model 1"},
        {"a malformed section", "[Vendor 6 1]\n" + limits + "a_bench BM_Convert cpu_ratio 3\n", 1,
         "not '[<vendor> family <family> model <model>]'"},
    };
    for (const auto& c : cases) {
        const CheckRun run = CheckCeilings(dir, c.ceilings);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.what << "\n" << run.output;
    }
    // The table shows every ratio, the wall ones unlimited beside their processor-time ceilings.
    const CheckRun run = CheckCeilings(dir, limits + "a_bench BM_Convert cpu_ratio 3\n");
    for (const char* counter : {"ratio", "cpu_ratio", "cold_ratio", "cold_cpu_ratio", "ratio_4k"})
        EXPECT_NE(run.output.find(std::string(counter) + " "), std::string::npos) << counter;
    EXPECT_EQ(run.output.find("ours_ms"), std::string::npos);
}

TEST(BenchCeilings, ImpossibleRatiosAndBaselines)
{
    testenv::TempDir dir;
    const std::string limits = "a_bench BM_Convert cold_cpu_ratio 4\n"
                               "a_bench BM_Tables/100 ratio_4k 2\n"
                               "a_bench BM_Convert cpu_ratio 3\n";
    const struct {
        const char* what;
        std::string results;
        const char* said;
    } cases[] = {
        {"a ratio of 0", Results("0"),
         "at or below 0 (a side did no work): a_bench BM_Convert cpu_ratio 0.00"},
        {"a negative ratio", Results("-1.5"), "at or below 0"},
        {"a baseline below its floor", Results("2.25", "0.25"),
         "a_bench BM_Convert base_ms 0.25 ms is below its floor of 1 ms"},
        {"a comparison without a floor", Results("2.25", "4.0", ""),
         "a_bench BM_Tables/100 (ratio_4k) states no floor"},
    };
    for (const auto& c : cases) {
        testenv::WriteFileBytes(dir.path() / "a_bench.json", c.results);
        const CheckRun run = CheckCeilings(dir, limits);
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.what << "\n" << run.output;
    }
}

// Each counter is the median of the program's runs: one run above the ceiling does not fail it, two
// of three do; the table shows the spread.
TEST(BenchCeilings, MedianOfTheRuns)
{
    testenv::TempDir dir;
    const std::string limits = "a_bench BM_Convert cold_cpu_ratio 4\n"
                               "a_bench BM_Tables/100 ratio_4k 2\n"
                               "a_bench BM_Convert cpu_ratio 3\n";
    const std::vector<std::string> runs = {"a_bench@1.json", "a_bench@2.json", "a_bench@3.json"};
    testenv::WriteFileBytes(dir.path() / runs[0], Results("2.0"));
    testenv::WriteFileBytes(dir.path() / runs[1], Results("9.0"));
    testenv::WriteFileBytes(dir.path() / runs[2], Results("2.5"));
    CheckRun run = CheckCeilings(dir, limits, runs);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2.00-9.00"), std::string::npos) << run.output;
    testenv::WriteFileBytes(dir.path() / runs[2], Results("3.5"));
    run = CheckCeilings(dir, limits, runs);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("above its ceiling: a_bench BM_Convert cpu_ratio 3.50 > 3"), std::string::npos)
        << run.output;
}

// A ratio that is not a finite number fails in whichever run it stands, the first or the one that
// sorts last, and whatever the other runs say.
TEST(BenchCeilings, NonFiniteRatioInAnyRun)
{
    testenv::TempDir dir;
    const std::string limits = "a_bench BM_Convert cold_cpu_ratio 4\n"
                               "a_bench BM_Tables/100 ratio_4k 2\n"
                               "a_bench BM_Convert cpu_ratio 3\n";
    const std::vector<std::string> runs = {"a_bench@1.json", "a_bench@2.json", "a_bench@3.json"};
    for (const char* bad : {"NaN", "Infinity", "-Infinity"})
        for (std::size_t at = 0; at < runs.size(); ++at) {
            for (std::size_t i = 0; i < runs.size(); ++i)
                testenv::WriteFileBytes(dir.path() / runs[i], Results(i == at ? bad : "2.0"));
            const CheckRun run = CheckCeilings(dir, limits, runs);
            EXPECT_EQ(run.status, 1) << bad << " in run " << at + 1 << "\n" << run.output;
            EXPECT_NE(
                run.output.find("not a finite number (a side took no time): a_bench BM_Convert cpu_ratio"),
                std::string::npos)
                << bad << " in run " << at + 1 << "\n"
                << run.output;
        }
}

// A cold ratio whose runs took the first iteration in both orders is the geometric mean of the two
// orders' medians: two runs with ours first at 3.0 and 3.5 and one with the baseline first at 5.0 give
// the square root of 3.25 x 5, 4.03, above a ceiling of 4 that the plain median (3.5) would keep.
TEST(BenchCeilings, ColdRatioOverBothOrders)
{
    testenv::TempDir dir;
    const std::vector<std::string> runs = {"a_bench@1.json", "a_bench@2.json", "a_bench@3.json"};
    const struct {
        const char* cold;
        int oursFirst;
    } values[] = {{"3.0", 1}, {"5.0", 0}, {"3.5", 1}};
    const auto write = [&](bool withOrder) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            std::string order =
                withOrder ? ", \"cold_ours_first\": " + std::to_string(values[i].oursFirst) : "";
            testenv::WriteFileBytes(
                dir.path() / runs[i],
                std::string(R"({"benchmarks": [{"name": "BM_Open", "run_type": "iteration",
                                        "cpu_ratio": 1.5, "cold_cpu_ratio": )") +
                    values[i].cold + R"(, "base_ms": 2.0, "cold_base_ms": 2.0,
                                        "base_floor_ms": 1.0)" +
                    order + "}]}");
        }
    };
    const std::string limits = "a_bench BM_Open cpu_ratio 2\na_bench BM_Open cold_cpu_ratio 4\n";
    write(true);
    CheckRun run = CheckCeilings(dir, limits, runs);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("above its ceiling: a_bench BM_Open cold_cpu_ratio 4.03 > 4"),
              std::string::npos)
        << run.output;
    // Runs that do not say their order: the plain median.
    write(false);
    run = CheckCeilings(dir, limits, runs);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("3.50"), std::string::npos) << run.output;
}

// Each run's cold ratio holds both sides' first times in one process, so a process that runs slower
// as a whole moves neither order's ratio: ours first at 4 / 2 and, in a process twice as slow, 8.8 / 4,
// the baseline first at 3 / 1, give the square root of 2.1 x 3, 2.51 (spread 2.45 to 2.57), where our
// median first time over the baseline's would give 6.4.
TEST(BenchCeilings, ColdRatioFromEachProcessesOwnSidesInBothOrders)
{
    testenv::TempDir dir;
    const std::vector<std::string> runs = {"a_bench@1.json", "a_bench@2.json", "a_bench@3.json"};
    const struct {
        const char *ours, *base, *ratio;
        int oursFirst;
    } values[] = {{"4.0", "2.0", "2.0", 1}, {"3.0", "1.0", "3.0", 0}, {"8.8", "4.0", "2.2", 1}};
    for (std::size_t i = 0; i < runs.size(); ++i)
        testenv::WriteFileBytes(dir.path() / runs[i],
                                std::string(R"({"benchmarks": [{"name": "BM_Open", "run_type": "iteration",
                                    "cpu_ratio": 1.5, "base_ms": 2.0, "cold_base_ms": 2.0, "base_floor_ms": 1.0,
                                    "cold_cpu_ours_ms": )") +
                                    values[i].ours + R"(, "cold_cpu_base_ms": )" + values[i].base +
                                    R"(, "cold_cpu_ratio": )" + values[i].ratio + R"(, "cold_ours_first": )" +
                                    std::to_string(values[i].oursFirst) + "}]}");
    for (const auto& [ceiling, status] : {std::pair{"2.6", 0}, {"2.5", 1}}) {
        const CheckRun run = CheckCeilings(
            dir, std::string("a_bench BM_Open cpu_ratio 2\na_bench BM_Open cold_cpu_ratio ") + ceiling + "\n",
            runs);
        EXPECT_EQ(run.status, status) << ceiling << run.output;
        EXPECT_NE(run.output.find("2.51"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("2.45-2.57"), std::string::npos) << run.output;
    }
}

// The reports are checked against the section of the processor they record; for a processor no
// section is for, for reports that record none or more than one, against the largest ceiling any
// section gives each ratio, and the checker says so. A ratio of 2.25 lies between the two sections'
// ceilings.
TEST(BenchCeilings, SectionOfTheRecordedProcessor)
{
    testenv::TempDir dir;
    const std::string others = "a_bench BM_Convert cold_cpu_ratio 4\na_bench BM_Tables/100 ratio_4k 2\n";
    const std::string ceilings = "# two processors\n[Vendor family 26 model 2]\n" + others +
                                 "a_bench BM_Convert cpu_ratio 2\n"
                                 "\n[Other family 6 model 167]  # the second\n" +
                                 others + "a_bench BM_Convert cpu_ratio 3\n";
    const std::vector<std::string> runs = {"a_bench@1.json", "a_bench@2.json"};
    const char* largest = "each ratio is checked against the largest ceiling any section gives it";
    const struct {
        const char* what;
        std::string first, second; // the processor each run records ("" none)
        std::string cpuRatio;
        int status;
        const char* said;
        bool ownSection;
    } cases[] = {
        {"the first section", "Vendor 26 2", "Vendor 26 2", "2.25", 1, "cpu_ratio 2.25 > 2", true},
        {"the second section", "Other 6 167", "Other 6 167", "2.25", 0,
         "the ceilings of Other family 6 model 167", true},
        {"a processor without a section", "Other 6 170", "Other 6 170", "2.25", 0,
         "no section of the ceilings is for Other family 6 model 170", false},
        {"above every section's ceiling", "Other 6 170", "Other 6 170", "3.5", 1, "cpu_ratio 3.50 > 3",
         false},
        {"the same family and model of another vendor", "Other 26 2", "Other 26 2", "2.25", 0,
         "no section of the ceilings is for Other family 26 model 2", false},
        {"a report recording none", "Vendor 26 2", "", "2.25", 0, "a report records no processor", false},
        {"two processors", "Vendor 26 2", "Other 6 167", "2.25", 0,
         "the reports record more than one processor (Other family 6 model 167, Vendor family 26 model 2)",
         false},
    };
    for (const auto& c : cases) {
        const std::string results = Results(c.cpuRatio);
        testenv::WriteFileBytes(dir.path() / runs[0],
                                c.first.empty() ? results : OnProcessor(results, c.first));
        testenv::WriteFileBytes(dir.path() / runs[1],
                                c.second.empty() ? results : OnProcessor(results, c.second));
        const CheckRun run = CheckCeilings(dir, ceilings, runs);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_EQ(run.output.find(largest) == std::string::npos, c.ownSection) << c.what << "\n"
                                                                               << run.output;
    }
}

// The committed ceilings hold each processor's figures of one comparison (quiet and under the memory
// load), and fail both when our side takes twice as long: the figures lie far apart between the
// processors (the numeric library's side runs four times faster on the one than on the other), so a
// section of the wrong processor would let a doubling through.
TEST(BenchCeilings, DoublingOurSideFailsOnEachProcessor)
{
    testenv::TempDir dir;
    struct Figures {
        double cpu, numpy, cold, coldNumpy;
    };
    const struct {
        const char* processor;
        const char* condition;
        Figures figures;
    } measured[] = {
        {"AuthenticAMD 26 2", "quiet", {0.0773, 0.0268, 0.086, 0.0287}},
        {"AuthenticAMD 26 2", "memory", {0.0867, 0.0407, 0.0953, 0.0394}},
        {"GenuineIntel 6 167", "quiet", {0.0906, 0.113, 0.0932, 0.101}},
        {"GenuineIntel 6 167", "memory", {0.152, 0.14, 0.15, 0.0934}},
    };
    const auto report = [](const Figures& f, double times) {
        const auto n = [times](double v) { return std::to_string(v * times); };
        return R"({"context": {"date": "today"}, "benchmarks": [{"name": "BM_DerivedSetAgainstPlainLoopsAndNumpy",
            "run_type": "iteration", "iterations": 20, "cpu_ratio": )" +
               n(f.cpu) + R"(, "cpu_ratio_numpy": )" + n(f.numpy) + R"(, "cold_cpu_ratio": )" + n(f.cold) +
               R"(, "cold_cpu_ratio_numpy": )" + n(f.coldNumpy) + R"(, "base_ms": 20.0, "base_ms_numpy": 60.0,
            "cold_base_ms": 20.0, "cold_base_ms_numpy": 60.0, "base_floor_ms": 1.0, "base_floor_ms_numpy": 1.0}]})";
    };
    const std::string ceilings = testenv::ReadFileBytes(testenv::SourcePath("bench/ceilings"));
    for (const auto& m : measured)
        for (const double times : {1.0, 2.0}) {
            testenv::WriteFileBytes(dir.path() / "derived_bench.json",
                                    OnProcessor(report(m.figures, times), m.processor));
            const CheckRun run = CheckCeilings(dir, ceilings, {"derived_bench.json"});
            const std::string what =
                std::string(m.processor) + ", " + m.condition + ", ours times " + std::to_string(times);
            EXPECT_EQ(run.status, times == 1.0 ? 0 : 1) << what << "\n" << run.output;
            const bool named =
                run.output.find("above its ceiling: derived_bench BM_DerivedSetAgainstPlainLoopsAndNumpy") !=
                std::string::npos;
            EXPECT_EQ(named, times == 2.0) << what << "\n" << run.output;
        }
}

TEST(BenchCeilings, AProgramThatStoppedBeforeItsEndIsNamed)
{
    // b_bench aborted in its second run and wrote no report; its first run reported nothing of BM_Drag.
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir.path() / "a_bench.json", Results());
    testenv::WriteFileBytes(dir.path() / "b_bench@1.json", R"({"context": {}, "benchmarks": []})");
    const std::string limits = "a_bench BM_Convert cpu_ratio 3\n"
                               "a_bench BM_Convert cold_cpu_ratio 4\n"
                               "a_bench BM_Tables/100 ratio_4k 2\n"
                               "b_bench BM_Drag cpu_ratio 2\n";
    const CheckRun stopped =
        CheckCeilings(dir, limits, {"a_bench.json", "b_bench@1.json"}, "--ended=b_bench@2");
    EXPECT_EQ(stopped.status, 1) << stopped.output;
    EXPECT_NE(stopped.output.find("b_bench stopped before its end (run 2)"), std::string::npos)
        << stopped.output;
    EXPECT_NE(stopped.output.find("b_bench BM_Drag cpu_ratio was not checked: b_bench stopped"),
              std::string::npos)
        << stopped.output;
    EXPECT_EQ(stopped.output.find("names a ratio no benchmark reported"), std::string::npos)
        << stopped.output;
    // The same reports without a stopped run: the lost ratio is one no benchmark reported.
    const CheckRun whole = CheckCeilings(dir, limits, {"a_bench.json", "b_bench@1.json"});
    EXPECT_EQ(whole.status, 1) << whole.output;
    EXPECT_NE(whole.output.find("b_bench BM_Drag cpu_ratio names a ratio no benchmark reported"),
              std::string::npos)
        << whole.output;
}
