// Files we write are read by independent readers from Debian: python3-olefile and gsf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "platform/compound_file.h"
#include "tests/support/test_env.h"

using namespace platform;

namespace {

// Stream contents: a pattern of period 251, so that a misplaced sector or mini sector shows.
std::string Pattern(std::size_t size, int seed)
{
    // Pattern(3, 5) gives the bytes 35, 36, 37, since 5 * 7 = 35. Because 251 does not divide 512
    // or 64, blocks of those sizes start at different points of the pattern: the second 512-byte
    // block starts at 512 % 251 = 10. The Python script in the olefile test rebuilds this formula,
    // so the two must change together.
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i % 251 + seed * 7) & 0xFF);
    return s;
}

// A path may only go through storages listed in s_storages, because setup looks up the parent by
// its path.
struct StreamSpec {
    std::string path; // storages joined by '/'
    std::size_t size;
    int seed;
};

struct StorageSpec {
    std::string path;
    std::string clsid; // empty: none
};

// Runs the command through the shell and returns its standard output. Bytes are appended by count,
// so binary output with zero bytes comes through whole. The status is what pclose returns, a wait
// status and not a plain exit code; zero means a normal, successful exit. If the pipe can't be
// opened, the output is empty.
std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::vector<char> buffer(1 << 16);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int rc = ::pclose(pipe);
    if (status)
        *status = rc;
    return output;
}

// Probes the same interpreter path that later runs the check script, so a module installed for
// another Python doesn't count.
bool HaveOlefile()
{
    return std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0;
}
bool HaveGsf()
{
    return std::system("gsf --version >/dev/null 2>&1") == 0;
}

class CompoundFileWrite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the suite, and the tests then only read the written file. An ASSERT here
        // leaves setup at once, before the commit.
        s_dir = new testenv::TempDir;
        s_path = (*s_dir / "written.cfb").string();
        // Parents must come before their children: creation walks this list in order and calls
        // through the handle already stored for the parent.
        s_storages = {
            {"Sub", "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}"},
            {"Sub/Deeper", "{00020906-0000-0000-C000-000000000046}"},
            {"Sub/Deeper/Deepest", ""},
            {"Many", ""},
            {"Empty storage", "{12345678-9ABC-DEF0-1122-334455667788}"},
        };
        // The sizes sit on the edges of the format: streams below 4096 bytes go into the mini
        // stream, so 4095 and 4096 are stored differently. With 512-byte sectors, Big fills 20480
        // of them and needs 160 FAT sectors, more than the 109 the header can list. The list is
        // assigned, not appended to, so a repeated run starts afresh.
        s_streams = {
            {"Contents", 5000, 1},     {"Empty", 0, 2},         {"Mini4095", 4095, 3},
            {"Regular4096", 4096, 4},  {"Big", 10u << 20, 5},   {"\x05SummaryInformation", 300, 6},
            {"Sub/General", 70000, 7}, {"Sub/Deeper/x", 10, 8}, {"Sub/Deeper/Deepest/y", 64, 9},
        };
        // Gives one storage 600 siblings with sizes from 0 to 96, so the set includes empty
        // streams (s000, s097), one of exactly 64 bytes (s064) and some needing a second mini
        // sector.
        for (int i = 0; i < 600; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "s%03d", i);
            s_streams.push_back({std::string("Many/") + name, static_cast<std::size_t>(i % 97), 10 + i});
        }

        std::shared_ptr<CompoundStorage> root;
        // The root is opened transacted, so what is created below reaches the file through the
        // Commit at the end.
        ASSERT_EQ(CreateCompoundFile(
                      s_path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED | STGM_CREATE, &root),
                  S_OK);
        root->SetClass(*ClassId::FromString("{00000000-1111-2222-3333-444455556666}"));
        // Maps a path to its open storage. The root sits under the empty key, which is the parent
        // computed for a path without a slash.
        std::map<std::string, std::shared_ptr<CompoundStorage>> open{{"", root}};
        for (const auto& st : s_storages) {
            auto slash = st.path.rfind('/');
            // "Sub/Deeper/x" splits at the last slash into parent "Sub/Deeper" and name "x".
            std::string parent = slash == std::string::npos ? "" : st.path.substr(0, slash);
            std::string name = st.path.substr(slash == std::string::npos ? 0 : slash + 1);
            std::shared_ptr<CompoundStorage> s;
            ASSERT_EQ(open[parent]->CreateStorage(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
            if (!st.clsid.empty()) {
                ASSERT_EQ(s->SetClass(*ClassId::FromString(st.clsid)), S_OK);
            }
            open[st.path] = s;
        }
        for (const auto& sp : s_streams) {
            auto slash = sp.path.rfind('/');
            std::string parent = slash == std::string::npos ? "" : sp.path.substr(0, slash);
            std::string name = sp.path.substr(slash == std::string::npos ? 0 : slash + 1);
            std::shared_ptr<CompoundStream> s;
            ASSERT_EQ(open[parent]->CreateStream(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
            std::string bytes = Pattern(sp.size, sp.seed);
            // 70000 bytes go out as 65536 and then 4464. An empty stream is created but never
            // written to.
            for (std::size_t at = 0; at < bytes.size(); at += 65536) // in pieces, as archives write
                s->Write(bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
        }
        // Drops the substorage handles before the commit; the root lives on through its own
        // pointer, which is released when setup returns, before a test opens the file.
        open.clear();
        ASSERT_EQ(root->Commit(), S_OK);
    }

    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // Made in setup and deleted in teardown; the olefile test also puts its listing and script in
    // this directory.
    static testenv::TempDir* s_dir;
    static std::string s_path;
    static std::vector<StreamSpec> s_streams;
    static std::vector<StorageSpec> s_storages;
};

testenv::TempDir* CompoundFileWrite::s_dir = nullptr;
std::string CompoundFileWrite::s_path;
std::vector<StreamSpec> CompoundFileWrite::s_streams;
std::vector<StorageSpec> CompoundFileWrite::s_storages;

} // namespace

TEST_F(CompoundFileWrite, OlefileReadsEveryStreamAndClassId)
{
    if (!HaveOlefile())
        GTEST_SKIP() << "python3-olefile is not installed";
    // What olefile must find: one line per stream (path, size, seed) and per storage (path, class id).
    std::ostringstream expected;
    for (const auto& s : s_streams)
        expected << "S\t" << s.path << "\t" << s.size << "\t" << s.seed << "\n";
    // Cuts the braces off: 36 characters from position 1.
    for (const auto& s : s_storages)
        expected << "D\t" << s.path << "\t" << (s.clsid.empty() ? "" : s.clsid.substr(1, 36)) << "\n";
    // An empty path stands for the root, which the script looks up separately.
    expected << "D\t\t00000000-1111-2222-3333-444455556666\n";
    testenv::WriteFileBytes(*s_dir / "expected.txt", expected.str());
    testenv::WriteFileBytes(*s_dir / "check.py", R"PY(
import sys, olefile
path, listing = sys.argv[1], sys.argv[2]
# Any structural defect raises instead of being logged.
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
problems = []
streams = set()
for line in open(listing, encoding='utf-8'):
    kind, name, *rest = line.rstrip('\n').split('\t')
    if kind == 'S':
        size, seed = int(rest[0]), int(rest[1])
        streams.add(name)
        block = bytes(((j + seed * 7) & 0xFF) for j in range(251))
        want = (block * (size // 251 + 1))[:size]
        got = ole.openstream(name).read()
        if got != want:
            problems.append('stream %r: %d bytes, differs' % (name, len(got)))
        if ole.get_size(name) != size:
            problems.append('stream %r: size %d' % (name, ole.get_size(name)))
    else:
        clsid = ole.getclsid(name) if name else ole.root.clsid
        if clsid.upper() != rest[0].upper():
            problems.append('storage %r: class id %r' % (name, clsid))
found = set('/'.join(p) for p in ole.listdir(streams=True, storages=False))
if found != streams:
    problems.append('streams differ: %r' % sorted(found ^ streams)[:10])
print('\n'.join(problems) if problems else 'OK')
)PY");
    // Errors are merged into the output, so a Python traceback fails the comparison below and
    // shows in its message.
    std::string out = RunCommand("/usr/bin/python3 '" + (*s_dir / "check.py").string() + "' '" + s_path +
                                 "' '" + (*s_dir / "expected.txt").string() + "' 2>&1");
    EXPECT_EQ(out, "OK\n");
}

TEST_F(CompoundFileWrite, GsfListsAndCatsEveryStream)
{
    if (!HaveGsf())
        GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
    // gsf list: "d <size> path" for storages, "f [date] <size> path" for streams.
    std::map<std::string, std::size_t> listed;
    std::set<std::string> dirs;
    std::istringstream lines(RunCommand("gsf list '" + s_path + "'"));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 2 || (line[0] != 'f' && line[0] != 'd'))
            continue;
        // The size is the first all-digit field (a date may come before it); the path follows it.
        std::istringstream fields(line.substr(1));
        // Words are joined again with single spaces, so "f 0 Empty storage" gives size 0 and path
        // "Empty storage". That path is in s_storages, so it counts as a directory, while the
        // empty Many/s000 stays a stream.
        std::string size, path;
        for (std::string w; fields >> w;) {
            if (size.empty() && w.find_first_not_of("0123456789") == std::string::npos)
                size = w;
            else if (!size.empty())
                path += (path.empty() ? "" : " ") + w;
        }
        // gsf shows a storage without children like an empty stream.
        bool emptyStorage = line[0] == 'f' && size == "0" &&
                            std::any_of(s_storages.begin(), s_storages.end(),
                                        [&](const StorageSpec& st) { return st.path == path; });
        if (line[0] == 'd' || emptyStorage)
            dirs.insert(path);
        else
            listed[path] = std::stoull(size);
    }
    std::map<std::string, std::size_t> want;
    for (const auto& s : s_streams)
        want[s.path] = s.size;
    // Comparing whole maps catches missing streams, extra ones and wrong sizes. Storages are only
    // checked for presence.
    EXPECT_EQ(listed, want);
    for (const auto& s : s_storages)
        EXPECT_TRUE(dirs.count(s.path)) << s.path;

    // gsf cat concatenates the members it is given.
    std::string members, expected;
    for (const auto& s : s_streams) {
        if (s.path[0] == '\x05')
            continue; // not passable on a command line as it is
        // Names and expected bytes are built in the same pass, since the output follows the order
        // of the arguments. The quotes keep paths with spaces whole.
        members += " '" + s.path + "'";
        expected += Pattern(s.size, s.seed);
    }
    int status = 0;
    std::string got = RunCommand("gsf cat '" + s_path + "'" + members, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got.size(), expected.size());
    // Compared as a bool, so a mismatch doesn't print more than 10 MB of binary data.
    EXPECT_TRUE(got == expected) << "stream bytes differ";
}

TEST_F(CompoundFileWrite, OurReaderReadsItBack)
{
    std::shared_ptr<CompoundStorage> root;
    std::string error;
    ASSERT_EQ(OpenCompoundFile(s_path, STGM_READ | STGM_SHARE_DENY_WRITE, &root, &error), S_OK) << error;
    for (const auto& sp : s_streams) {
        std::shared_ptr<CompoundStorage> storage = root;
        std::string rest = sp.path;
        // Opens one storage per leading path part: "Sub/Deeper/x" opens Sub, then Deeper, and
        // leaves "x" as the stream name. Each stream starts again from the root, and its handles
        // are released before the next one, so no exclusive open of the same storage overlaps
        // another.
        for (auto slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/')) {
            std::shared_ptr<CompoundStorage> sub;
            ASSERT_EQ(storage->OpenStorage(rest.substr(0, slash), STGM_READ | STGM_SHARE_EXCLUSIVE, &sub),
                      S_OK);
            storage = sub;
            rest = rest.substr(slash + 1);
        }
        std::shared_ptr<CompoundStream> stream;
        ASSERT_EQ(storage->OpenStream(rest, STGM_READ | STGM_SHARE_EXCLUSIVE, &stream), S_OK) << sp.path;
        // The buffer takes the length the reader reports, while the expected count comes from the
        // spec, so a wrong stored length fails too.
        std::string bytes(stream->GetLength(), '\0');
        EXPECT_EQ(stream->Read(bytes.data(), bytes.size()), sp.size);
        EXPECT_TRUE(bytes == Pattern(sp.size, sp.seed)) << sp.path;
    }
    // Checks that a substorage gives back its own name and the class id set on it in setup.
    std::shared_ptr<CompoundStorage> sub;
    ASSERT_EQ(root->OpenStorage("Sub", STGM_READ | STGM_SHARE_EXCLUSIVE, &sub), S_OK);
    ElementStat st;
    ASSERT_EQ(sub->Stat(&st), S_OK);
    EXPECT_EQ(st.name, "Sub");
    EXPECT_EQ(st.clsid.ToString(), "{F29F85E0-4FF9-1068-AB91-08002B27B3D9}");
}
