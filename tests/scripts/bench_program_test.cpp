// The runner of one benchmark program (scripts/bench-program), as `make bench` calls it: every
// benchmark the program lists runs alone in a process of its own, so that none inherits what another
// left in the process; the reports are joined in the program's order into the one report the checker
// reads; a benchmark whose process fails does not keep the others from running, and the runner ends
// with the failed process's status as a shell gives it.
//
// The program here is a stand-in that speaks the benchmark library's command line: it lists its
// benchmarks, runs those its filter (a regular expression) matches, in its own order, and gives each
// the number of benchmarks its process ran before it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_env.h"

namespace {

const char* const kBenchStandIn = R"(#!/usr/bin/env python3
import json, os, re, signal, sys
names = ["BM_Fft/4096/iterations:9", "BM_Fft/65536/iterations:9", "BM_Unwrap/65536/iterations:9",
         "BM_Odd(1)+[x]/iterations:2"]
args = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
if args.get("benchmark_list_tests") == "true":
    print("\n".join(names))
    sys.exit(0)
pattern = re.compile(args.get("benchmark_filter", "."))
ran = []
for name in names:
    if not pattern.search(name):
        continue
    if name.startswith("BM_Unwrap") and os.environ.get("STAND_IN_ABORT"):
        os.kill(os.getpid(), signal.SIGABRT)
    ran.append({"name": name, "run_type": "iteration", "ran_before": len(ran),
                "bench_run": os.environ.get("PHONARA_BENCH_RUN", "")})
with open(args["benchmark_out"], "w") as f:
    json.dump({"context": {"date": "now", "pid": os.getpid()}, "benchmarks": ran}, f)
)";

struct ProgramRun {
    int status = -1;
    std::string report;
};

ProgramRun RunBenchProgram(const testenv::TempDir& dir, const std::string& environment)
{
    const auto program = dir.path() / "stand_in_bench";
    testenv::WriteFileBytes(program, kBenchStandIn);
    ::chmod(program.c_str(), 0700);
    const auto report = dir.path() / "stand_in_bench@1.json";
    std::remove(report.c_str());
    const std::string command = environment + " python3 '" +
                                testenv::SourcePath("scripts/bench-program").string() + "' '" +
                                program.string() + "' '" + report.string() + "' >/dev/null 2>&1";
    ProgramRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(report);
    std::ostringstream text;
    text << in.rdbuf();
    run.report = text.str();
    return run;
}

// The position of NAME's entry in REPORT, or npos.
std::size_t ReportEntryOf(const std::string& report, const std::string& name)
{
    return report.find("\"name\": \"" + name + "\"");
}

} // namespace

TEST(BenchProgram, EachBenchmarkRunsAloneAndTheReportsAreJoinedInOrder)
{
    testenv::TempDir dir;
    const ProgramRun run = RunBenchProgram(dir, "PHONARA_BENCH_RUN=2");
    ASSERT_EQ(run.status, 0) << run.report;
    std::size_t last = 0;
    for (const char* name : {"BM_Fft/4096/iterations:9", "BM_Fft/65536/iterations:9",
                             "BM_Unwrap/65536/iterations:9", "BM_Odd(1)+[x]/iterations:2"}) {
        const std::size_t at = ReportEntryOf(run.report, name);
        ASSERT_NE(at, std::string::npos) << name << " is missing:\n" << run.report;
        EXPECT_GT(at, last) << name << " is out of the program's order";
        last = at;
    }
    // No benchmark ran after another in its process, and each was given the run's number.
    EXPECT_EQ(run.report.find("\"ran_before\": 1"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("\"ran_before\": 0"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("\"bench_run\": \"\""), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("\"context\""), std::string::npos) << run.report;
}

TEST(BenchProgram, AFailedBenchmarkKeepsItsStatusAndTheOthersStillRun)
{
    testenv::TempDir dir;
    const ProgramRun run = RunBenchProgram(dir, "STAND_IN_ABORT=1");
    EXPECT_EQ(run.status, 128 + SIGABRT) << run.report;
    EXPECT_EQ(ReportEntryOf(run.report, "BM_Unwrap/65536/iterations:9"), std::string::npos) << run.report;
    for (const char* name : {"BM_Fft/4096/iterations:9", "BM_Odd(1)+[x]/iterations:2"})
        EXPECT_NE(ReportEntryOf(run.report, name), std::string::npos) << name << "\n" << run.report;
}
