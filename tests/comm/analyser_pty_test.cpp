// The 6150 routines over the program's serial port and framed link, against the simulated analyser
// on a pseudo-terminal, on the pinned clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/main_app.h"
#include "comm/analyser6150.h"
#include "comm/serial_link.h"
#include "surface/convert_qm4945.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/analyser_sim/analyser_sim.h"
#include "tests/comm/sim/pty.h"
#include "tests/comm/sim/quiet_when_idle.h"
#include "tests/support/test_env.h"

namespace {
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string JobTree(int surfaces)
{
    std::string tree = "ZR6150 QM4945 1 2 \n\n";
    for (int n = 1; n <= surfaces; ++n) {
        std::string data(60, '\0');
        data[53] = static_cast<char>(n);
        char header[64];
        std::snprintf(header, sizeof header, "CSurface 1 %10zu{\n", data.size());
        tree += header + data + "\r\n}\n";
    }
    return tree;
}

// Bytes of every value, so that framing and sums see them all.
std::string Binary(std::size_t size, int seed)
{
    std::string data = AnalyserFile("");
    for (std::size_t i = 0; data.size() < size; ++i)
        data += static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return data;
}

class AnalyserOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* section : {"ASK6150", "Modem", "SiteList", "RS-232"})
            GetMainApp().WriteProfileString(section, nullptr, nullptr, true, false);
        session.downloadDir = platform::MakeTempFolder("pty-download");
        comm6150::SetSegmentLister([](const std::string& path) { return CConvertQM4945().ListSegmentFiles(path); });
    }
    void Start(bool behindModem = false, bool answerCall = true)
    {
        sim = std::make_unique<AnalyserPtySim>(behindModem, answerCall);
        std::lock_guard lock(sim->mutex);
        for (const char* folder : {"C:\\", "C:\\DATA", "C:\\DATA\\MEAS1"})
            sim->engine.folders[folder];
        factory.Attach(1, sim->SlavePath(), sim->Lines());
    }
    std::vector<std::string> Received()
    {
        std::lock_guard lock(sim->mutex);
        return sim->engine.received;
    }
    // The simulator notes a command only after echoing its last byte, on its own thread: wait for the
    // command expected last (real time, bounded only against a hang).
    std::string LastReceivedSoon(const std::string& expected)
    {
        for (int i = 0; i < 6000; ++i) {
            auto received = Received();
            if (!received.empty() && received.back() == expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        auto received = Received();
        return received.empty() ? std::string() : received.back();
    }

    platform::ManualClock clock{5000};
    platform::ScopedClock pinned{clock};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    PtyPortFactory factory;
    std::unique_ptr<AnalyserPtySim> sim;
    QuietWhenIdle quiet{clock, sim};
    C6150Session session;
};
} // namespace

TEST_F(AnalyserOnPty, FetchesTaggedResultSetThroughFramesAndEndsTheLink)
{
    Start();
    {
        std::lock_guard lock(sim->mutex);
        sim->engine.frameLength = 400;
        int seed = 0;
        for (const char* name : {"X.TOM", "X.PRS", "X.PRP", "X.TOP"}) {
            sim->engine.AddFile("C:\\DATA\\MEAS1", name, Binary(1500 + 300 * static_cast<std::size_t>(seed), seed));
            ++seed;
        }
        sim->engine.AddFile("C:\\DATA\\MEAS1", "X.TXT", "text");
    }
    const std::string answer = comm6150::Connect6150(session);
    ASSERT_EQ(answer, ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    EXPECT_EQ(Received(), (std::vector<std::string>{":M:S?\n", ":SY:R:R OFF\n", ":SY:R:R:L?\n", ":SY:R:R ON\n",
                                                   ":SE:m_path?\n"}));
    const std::string folder = comm6150::FolderOfPathAnswer(answer);
    EXPECT_NE(comm6150::QueryInstrument(session, ":Sy:F_M:Ch_Dir? \"" + folder + "\"").find("OK"), std::string::npos);
    const auto items = comm6150::ListingItems(comm6150::QueryInstrument(session, ":Sy:F_M:Dir?"), false);
    ASSERT_EQ(items.size(), 1u); // X.TOM; the other files are not listed
    const auto report = comm6150::FetchItems(session, items, folder, false, false, {});
    EXPECT_EQ(report.fileList, "X.TOM X.PRS X.PRP X.TOP ");
    {
        std::lock_guard lock(sim->mutex);
        for (const char* name : {"X.TOM", "X.PRS", "X.PRP", "X.TOP"})
            EXPECT_EQ(ReadFile(session.downloadDir / name), sim->engine.folders["C:\\DATA\\MEAS1"][name]) << name;
        EXPECT_EQ(sim->refused, 0);
    }
    comm6150::EndTransfer(session, false);
    EXPECT_EQ(LastReceivedSoon(":SY:R:R OFF\n"), ":SY:R:R OFF\n");
    EXPECT_EQ(sim->Lines()->Get(&SideChannel::dtr), 0);
    EXPECT_TRUE(prompts.AskedSoFar().empty());
}

TEST_F(AnalyserOnPty, FetchesAJobFolderWithItsSegments)
{
    Start();
    const std::string job = "C:\\DATA\\MEAS1\\J.SI";
    {
        std::lock_guard lock(sim->mutex);
        sim->engine.AddFile(job, "J.STP", AnalyserFile("setup"));
        sim->engine.AddFile(job, "TREE.SRF", JobTree(2));
        sim->engine.AddFile(job, "RESULT.DAT", AnalyserFile("result"));
        sim->engine.AddFile(job, "0001.sgm", Binary(900, 1));
        sim->engine.AddFile(job, "0002.sgm", Binary(700, 2));
    }
    ASSERT_NE(comm6150::Connect6150(session), "FAIL") << (prompts.AskedSoFar().empty() ? "" : prompts.AskedSoFar().back().caption) << "|" << sim->Received();
    const auto items = comm6150::ListingItems(comm6150::QueryInstrument(session, ":Sy:F_M:Dir?"), false);
    ASSERT_EQ(items.size(), 1u);
    const auto report = comm6150::FetchItems(session, items, "C:\\DATA\\MEAS1", false, false, {});
    EXPECT_EQ(report.fileList, "J.SI ");
    std::lock_guard lock(sim->mutex);
    for (const char* name : {"J.STP", "TREE.SRF", "RESULT.DAT", "0001.sgm", "0002.sgm"})
        EXPECT_EQ(ReadFile(session.downloadDir / "J.SI" / name), sim->engine.folders[job][name]) << name;
}

TEST_F(AnalyserOnPty, DialsThroughTheModemAndTalksUnframed)
{
    GetMainApp().WriteProfileString("SiteList", "Field", "9\\5551234", true, false);
    Start(true);
    session.dialUp = true;
    session.siteName = "Field";
    ASSERT_EQ(comm6150::Connect6150(session), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n")
        << (prompts.AskedSoFar().empty() ? "" : prompts.AskedSoFar().back().text) << "|" << sim->Received();
    EXPECT_TRUE(session.ConnectedByModem);
    EXPECT_EQ(sim->modemLines, (std::vector<std::string>{"ATZ", "ATS7?", "ATDT9 5551234"}));
    EXPECT_EQ(Received(), (std::vector<std::string>{":M:S?\n", ":SE:m_path?\n"}));

    // Nobody answers the call: the carrier wait of S7 + 2 s passes on the clock, then message 709.
    Start(true, false);
    const std::uint32_t before = clock.TickCount(); // the modem is quiet: no real time for the carrier
    EXPECT_EQ(comm6150::Connect6150(session), "FAIL");
    EXPECT_GE(clock.TickCount() - before, 52000u);
    EXPECT_EQ(prompts.AskedSoFar().back().text, "Unable to connect to other modem - CD didn't go high.");
}

// The message names the port as the user counts it, the device that was tried and why it failed.
TEST_F(AnalyserOnPty, PortThatCannotBeOpened)
{
    testenv::TempDir dir;
    const std::string missing = (dir / "ttyUSB7").string();
    ::setenv("PHONARA_COM3", missing.c_str(), 1);
    GetMainApp().WriteProfileInt("ASK6150", "COM Port", 3, true, false);
    EXPECT_EQ(comm6150::Connect6150(session), "FAIL");
    ::unsetenv("PHONARA_COM3");
    EXPECT_EQ(prompts.AskedSoFar().back().text,
              "Could not open COM 3 (" + missing +
                  "). Please make sure the port is available and not used by another application.\n\n"
                  "The device " + missing +
                  " does not exist: connect the serial adapter, or name the device of COM 3 in the setting "
                  "\"Serial Ports\"/\"COM3\" or in PHONARA_COM3.");
}

namespace {
// The port message for COM 2 as user nobody sees it (a child process gives up root first).
std::string PortOpenFailureAsNobody()
{
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const std::string got = PortOpenFailureText(1);
        const bool written = ::write(out[1], got.data(), got.size()) == static_cast<ssize_t>(got.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    std::string text;
    char buffer[1024];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return text;
}

// A folder every user may enter, holding a stand-in device file with the given group and mode.
std::string DeviceFile(const testenv::TempDir& dir, gid_t group, mode_t mode)
{
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                        std::filesystem::perms::others_exec);
    const std::string device = (dir / "ttyS1").string();
    std::ofstream(device).put('x');
    EXPECT_EQ(::chown(device.c_str(), ::getuid(), group), 0);
    EXPECT_EQ(::chmod(device.c_str(), mode), 0);
    return device;
}
} // namespace

// A device the user may not open: the cause names the device's group, as a user without it sees it.
TEST(PortOpenFailure, NoPermissionNamesTheGroup)
{
    if (::geteuid() != 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
        const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
        groups.resize(static_cast<std::size_t>(std::max(n, 0)));
        if (::getegid() != 20 && std::find(groups.begin(), groups.end(), gid_t(20)) == groups.end())
            GTEST_SKIP() << "needs group 20, which this user is not in, on the device file: only root can "
                            "give it: run as root to read it as nobody";
    }
    testenv::TempDir dir;
    const std::string device = DeviceFile(dir, 20, 0660);
    ::setenv("PHONARA_COM2", device.c_str(), 1);
    std::string text;
    if (::geteuid() == 0) {
        // As root every file opens: ask as a user without rights, in a child process.
        text = PortOpenFailureAsNobody();
    } else {
        ASSERT_EQ(::chmod(device.c_str(), 0), 0);
        text = PortOpenFailureText(1);
    }
    ::unsetenv("PHONARA_COM2");
    const group* g = ::getgrgid(20);
    const std::string name = g ? g->gr_name : "dialout";
    EXPECT_NE(text.find("Could not open COM 2 (" + device + ")."), std::string::npos) << text;
    EXPECT_NE(text.find("You have no permission to use " + device + ": add your user to the group \"" + name +
                        "\""),
              std::string::npos)
        << text;
}

// A group is named only when joining it would give access, and never root's group: otherwise the
// owner or an administrator must give access.
TEST(PortOpenFailure, AGroupIsNamedOnlyWhenJoiningItGivesAccess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: the device files are given groups this user is not in and "
                        "read as nobody, which only root can do: run as root to act as nobody";
    const group* g = ::getgrgid(20);
    const std::string name = g ? g->gr_name : "";
    ASSERT_FALSE(name.empty()) << "group 20 has no name here";
    struct Case {
        gid_t group;
        mode_t mode;
        bool namesGroup;
    } cases[] = {
        {0, 0600, false},  // root:root, the owner only
        {0, 0660, false},  // root's group may use it: still not offered
        {20, 0600, false}, // the group may not use it
        {20, 0640, false}, // the group may read but not write
        {20, 0620, false}, // the group may write but not read
        {20, 0660, true},
    };
    for (const Case& c : cases) {
        testenv::TempDir dir;
        const std::string device = DeviceFile(dir, c.group, c.mode);
        ::setenv("PHONARA_COM2", device.c_str(), 1);
        const std::string text = PortOpenFailureAsNobody();
        ::unsetenv("PHONARA_COM2");
        const std::string context =
            "group " + std::to_string(c.group) + " mode " + std::to_string(c.mode) + ":\n" + text;
        EXPECT_EQ(text.find("usermod") != std::string::npos, c.namesGroup) << context;
        EXPECT_EQ(text.find("\"root\"") != std::string::npos, false) << context;
        if (c.namesGroup)
            EXPECT_NE(text.find("add your user to the group \"" + name + "\""), std::string::npos) << context;
        else
            EXPECT_NE(text.find("You have no permission to use " + device +
                                ": the device's owner or an administrator must give your user access to it."),
                      std::string::npos)
                << context;
    }
}

// The line drops in the middle of a file: the usual advice under the caption that names the cause,
// and the file is not kept half-written.
TEST_F(AnalyserOnPty, ALineThatDropsMidFileSaysWhatHappened)
{
    Start();
    {
        std::lock_guard lock(sim->mutex);
        sim->engine.frameLength = 400;
        sim->engine.AddFile("C:\\DATA\\MEAS1", "A.S1", Binary(20000, 3));
    }
    ASSERT_EQ(comm6150::Connect6150(session), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    {
        std::lock_guard lock(sim->mutex);
        sim->framesBeforeSilence = 10;
    }
    const std::filesystem::path local = session.downloadDir / "A.S1";
    EXPECT_EQ(comm6150::SendFileCommand(session, ":SY:F_M:CO? \"A.S1\"", local), comm6150::FileAnswer::Failed);
    EXPECT_EQ(ReadFile(local), "FAIL");
    const auto asked = prompts.AskedSoFar();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().caption, "Communication Error - File shorter than expected");
    EXPECT_EQ(asked.back().text, comm6150::Text(679));
}

// Deleting a folder of the analyser: an entry of its listing without a name deletes nothing, and the
// files listed after it are deleted all the same, before the folder itself.
TEST_F(AnalyserOnPty, FolderDeletionGoesPastEntriesWithoutAName)
{
    Start();
    const std::string job = "C:\\DATA\\JOB.SI";
    {
        std::lock_guard lock(sim->mutex);
        sim->engine.AddFile(job, "A.STP", "a");
        sim->engine.AddFile(job, "TREE.SRF", "t");
        sim->engine.listings[job] = "\"" + job +
                                    "\",\"A.STP\",\"01/02/26 10:20:30 1\",\"SUB\",\"DIR\",,\"x\","
                                    "\"TREE.SRF\",\"01/02/26 10:20:30 1\"\n";
    }
    ASSERT_EQ(comm6150::Connect6150(session), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    comm6150::DeleteInstrumentDir(session, job);
    const std::string last = ":SY:F_M:DE? \"" + job + "\"\n";
    ASSERT_EQ(LastReceivedSoon(last), last);
    std::vector<std::string> deletes;
    for (const std::string& line : Received())
        if (line.rfind(":SY:F_M:DE? ", 0) == 0)
            deletes.push_back(line);
    EXPECT_EQ(deletes,
              (std::vector<std::string>{":SY:F_M:DE? \"A.STP\"\n", ":SY:F_M:DE? \"TREE.SRF\"\n", last}));
    std::lock_guard lock(sim->mutex);
    EXPECT_EQ(sim->engine.folders.count(job), 0u);
}
