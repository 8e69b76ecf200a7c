// The ceilings check of `make bench` (scripts/bench-ceilings) over results written as the benchmark
// programs write them: every ratio shown with its ceiling, and a failure naming the benchmark for a
// ratio above its ceiling, a comparison without one and a malformed ceilings file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/test_env.h"

namespace {

struct CheckRun {
    int status = -1;
    std::string output;
};

CheckRun CheckCeilings(const testenv::TempDir& dir, const std::string& ceilings)
{
    testenv::WriteFileBytes(dir.path() / "ceilings", ceilings);
    const std::string command = "python3 '" + testenv::SourcePath("scripts/bench-ceilings").string() + "' '" +
                                (dir.path() / "ceilings").string() + "' '" + (dir.path() / "a_bench.json").string() +
                                "' 2>&1";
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
// a suffixed wall ratio only.
constexpr const char* kResults = R"({
  "context": {"date": "today"},
  "benchmarks": [
    {"name": "BM_Convert/iterations:3", "run_type": "iteration", "iterations": 3, "real_time": 5.0,
     "ratio": 2.5, "cpu_ratio": 2.25, "cold_ratio": 4.0, "cold_cpu_ratio": 3.5, "ours_ms": 10.0},
    {"name": "BM_Tables/100", "run_type": "iteration", "iterations": 1, "ratio_4k": 1.5}
  ]
})";

} // namespace

TEST(BenchCeilings, RatiosAgainstTheirCeilings)
{
    testenv::TempDir dir;
    testenv::WriteFileBytes(dir.path() / "a_bench.json", kResults);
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
        {"a ceiling of a ratio not reported", limits + "a_bench BM_Convert cpu_ratio 3\na_bench BM_Gone ratio 2\n", 1,
         "BM_Gone ratio names a ratio no benchmark reported"},
        {"a malformed line", limits + "a_bench BM_Convert cpu_ratio three\n", 1, "not '<program>"},
        {"a second ceiling", limits + "a_bench BM_Convert cpu_ratio 3\na_bench BM_Convert cpu_ratio 4\n", 1,
         "a second ceiling"},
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
