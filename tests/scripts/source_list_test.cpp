// scripts/source-list, which `make build` compares to decide whether CMake globs again: a new file in
// any folder the CMake files glob is listed. The globs are the ones a configuration of the source
// tree runs, read from CMake's own trace, so a glob added to the build files is checked too.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

struct ShellRun {
    int status = -1;
    std::string output;
};

ShellRun Shell(const std::string& command)
{
    ShellRun run;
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

std::string Quoted(const std::filesystem::path& path)
{
    std::string q = "'";
    for (char c : path.string())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The strings of the JSON array that starts at text[at] ('['); escapes other than \" and \\ are kept.
std::vector<std::string> StringArray(const std::string& text, std::size_t at)
{
    std::vector<std::string> items;
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != ']') {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        std::string item;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
                ++i;
            item += text[i];
        }
        ++i;
        items.push_back(item);
    }
    return items;
}

// The value of a JSON member of a trace line: a string's text, or a number's digits.
std::string Member(const std::string& line, const std::string& name)
{
    const std::string key = "\"" + name + "\":";
    std::size_t at = line.find(key);
    if (at == std::string::npos)
        return {};
    at += key.size();
    if (line[at] == '"')
        return line.substr(at + 1, line.find('"', at + 1) - at - 1);
    return line.substr(at, line.find_first_of(",}", at) - at);
}

// One globbing expression of the source tree, relative to it.
struct Glob {
    std::string pattern; // e.g. "led/ui/*.cpp"
    bool recursive = false;
    std::string where; // the CMake file and line
};

// Every file(GLOB) and file(GLOB_RECURSE) expression below the source folder in a json-v1 trace.
std::vector<Glob> GlobsOfTheTree(const std::string& trace, const std::string& source)
{
    std::vector<Glob> globs;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (Member(line, "cmd") != "file")
            continue;
        const std::size_t args = line.find("\"args\":[");
        if (args == std::string::npos)
            continue;
        const std::vector<std::string> a = StringArray(line, args + 7);
        if (a.size() < 3 || (a[0] != "GLOB" && a[0] != "GLOB_RECURSE"))
            continue;
        for (std::size_t i = 2; i < a.size(); ++i) {
            if (a[i] == "RELATIVE") {
                ++i;
                continue;
            }
            if (a[i] == "LIST_DIRECTORIES") {
                ++i;
                continue;
            }
            if (a[i] == "CONFIGURE_DEPENDS" || a[i] == "FOLLOW_SYMLINKS")
                continue;
            if (a[i].rfind(source + "/", 0) != 0)
                continue;
            globs.push_back({a[i].substr(source.size() + 1), a[0] == "GLOB_RECURSE",
                             Member(line, "file") + ":" + Member(line, "line")});
        }
    }
    return globs;
}

} // namespace

TEST(SourceList, ListsANewFileInEveryFolderTheBuildFilesGlob)
{
    const std::string source = std::filesystem::canonical(testenv::SourcePath(".")).string();
    // The globs a configuration runs, from CMake's trace of one in a folder of the test's own.
    testenv::TempDir build;
    const ShellRun configure =
        Shell("cmake -S " + Quoted(source) + " -B " + Quoted(build / "b") +
              " -G Ninja -DPython3_EXECUTABLE=\"$(command -v python3)\" --trace-expand --trace-format=json-v1"
              " --trace-redirect=" +
              Quoted(build / "trace.json") + " </dev/null 2>&1");
    ASSERT_EQ(configure.status, 0) << configure.output;
    const std::vector<Glob> globs = GlobsOfTheTree(testenv::ReadFileBytes(build / "trace.json"), source);
    std::set<std::string> patterns;
    for (const Glob& g : globs)
        patterns.insert(g.pattern);
    // The program's, the LED module's, the tests' and the resources' globs at least.
    for (const char* known : {"grid/engine/*.cpp", "led/*.cpp", "led/ui/*.cpp", "tests/*_test.cpp",
                              "resources/strings/*.tsv", "resources/help/*"})
        ASSERT_TRUE(patterns.count(known)) << known << " was not found among the globs of the trace";

    // A new file for every expression (in a new subfolder too where the glob recurses), made in a
    // tree of its own, and the list of that tree.
    testenv::TempDir tree;
    std::vector<std::pair<std::string, const Glob*>> probes;
    for (const Glob& g : globs) {
        ASSERT_EQ(g.pattern.find_first_of("[]"), std::string::npos)
            << g.where << ": no name is made for the expression " << g.pattern;
        std::string name;
        for (char c : g.pattern)
            name += c == '*' ? std::string("newsource") : c == '?' ? std::string("n") : std::string(1, c);
        probes.emplace_back(name, &g);
        if (g.recursive) {
            const std::filesystem::path p(name);
            probes.emplace_back((p.parent_path() / "newfolder" / p.filename()).string(), &g);
        }
    }
    for (const auto& [name, glob] : probes) {
        std::filesystem::create_directories((tree.path() / name).parent_path());
        testenv::WriteFileBytes(tree.path() / name, "");
    }
    // Folders the tree lacks make find complain; the list is what it prints.
    const ShellRun list = Shell("sh " + Quoted(testenv::SourcePath("scripts/source-list")) + " " +
                                Quoted(tree.path()) + " 2>/dev/null");
    ASSERT_EQ(list.status, 0);
    std::set<std::string> listed;
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);)
        listed.insert(line.rfind("./", 0) == 0 ? line.substr(2) : line);
    for (const auto& [name, glob] : probes)
        EXPECT_TRUE(listed.count(name))
            << name << " is not listed, but " << glob->where << " globs " << glob->pattern;
}
