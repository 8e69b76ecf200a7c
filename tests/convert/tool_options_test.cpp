// Every program and script of tests/tools says its usage on --help and refuses an option it does not
// know with its usage and a non-zero status, writing nothing: run in an empty folder, each of them
// leaves the folder empty (an earlier sample-project saved a project named "--help" and said 0).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { Program, Shell, Python };

struct Tool {
    const char* name; // the program's name, or the script's file name
    Kind kind;
};

void PrintTo(const Tool& tool, std::ostream* out)
{
    *out << tool.name;
}

// Every tool in tests/tools. The last test checks that none is missing.
const Tool kTools[] = {
    {"cfb-manifest", Kind::Program},       {"com-test", Kind::Program},          {"dose-setup-demo", Kind::Program},
    {"grid-demo", Kind::Program},          {"history-demo", Kind::Program},      {"import-dump", Kind::Program},
    {"instello-scripted", Kind::Program},  {"job-folder", Kind::Program},        {"logging-ext-file", Kind::Program},
    {"logging-file", Kind::Program},       {"meter-m33", Kind::Program},         {"meter-text", Kind::Program},
    {"recorder-demo", Kind::Program},      {"rich-tabs-demo", Kind::Program},    {"sample-project", Kind::Program},
    {"spectrum-demo", Kind::Program},      {"transfer-demo", Kind::Program},     {"grid-find-shots.sh", Kind::Shell},
    {"rich-tabs-shots.sh", Kind::Shell},   {"dose_tables.py", Kind::Python},     {"witness_tables.py", Kind::Python},
};

struct Outcome {
    int status = -1; // the exit status; -1 when the tool did not end by itself
    std::string out, err;
    std::vector<std::string> written; // what the tool left in its working folder
};

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool in an empty working folder with the arguments. A tool that does not end within
// five minutes (a window waiting for a user) is ended and counts as failed.
Outcome RunTool(const Tool& tool, const std::vector<std::string>& args)
{
    testenv::TempDir work, logs;
    std::vector<std::string> command;
    switch (tool.kind) {
    case Kind::Program:
        command.push_back((fs::read_symlink("/proc/self/exe").parent_path() / tool.name).string());
        break;
    case Kind::Shell:
        command = {"/bin/sh", testenv::SourcePath(std::string("tests/tools/") + tool.name).string()};
        break;
    case Kind::Python:
        command = {"python3", testenv::SourcePath(std::string("tests/tools/") + tool.name).string()};
        break;
    }
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (logs / "out").string(), err = (logs / "err").string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int n = ::open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || n < 0 || ::dup2(n, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(work.path().c_str()) != 0)
            ::_exit(127);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::alarm(300); // kept across exec: a tool that waits for a user is ended
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome r;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    for (const auto& entry : fs::directory_iterator(work.path()))
        r.written.push_back(entry.path().filename().string());
    return r;
}

class ToolOptions : public ::testing::TestWithParam<Tool> {};

TEST_P(ToolOptions, HelpSaysTheUsageAndWritesNothing)
{
    const Outcome r = RunTool(GetParam(), {"--help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << r.out;
    EXPECT_TRUE(r.written.empty()) << r.written.front();
}

TEST_P(ToolOptions, AnUnknownOptionIsRefusedWithTheUsage)
{
    // Alone, and after a word the tool would take for a file to write.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"}, {"out", "--bogus"}}) {
        const Outcome r = RunTool(GetParam(), args);
        EXPECT_NE(r.status, 0) << args.size();
        EXPECT_NE(r.status, -1) << "the tool did not end";
        EXPECT_NE(r.err.find("unknown option --bogus"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.written.empty()) << r.written.front();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolOptions, ::testing::ValuesIn(kTools),
                         [](const ::testing::TestParamInfo<Tool>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(ToolOptions, TheTableHoldsEveryTool)
{
    std::set<std::string> listed, found;
    for (const Tool& t : kTools)
        listed.insert(t.kind == Kind::Program ? std::string(t.name) + ".cpp" : t.name);
    for (const auto& entry : fs::directory_iterator(testenv::SourcePath("tests/tools"))) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".cpp" || ext == ".sh" || ext == ".py")
            found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(listed, found);
}

} // namespace
