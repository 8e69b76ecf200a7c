/*
 * Tests the comm6150 transfer routines, from connecting to the closing restart question, against a
 * simulated analyser instead of a serial line. A test puts files and faults into sim, calls a
 * routine, and checks what it left behind: command lines in sim.received, files under
 * session.downloadDir, boxes recorded by prompts. The channel reads from sim and advances the
 * pinned clock, so a read that runs short moves simulated time instead of waiting. The import and
 * backup tests connect first, take list items from Tagged and pass them to FetchItems.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/comm/analyser_sim/analyser_sim.h"
#include "app/main_app.h"
#include "comm/analyser6150.h"
#include "surface/convert_qm4945.h"
#include "platform/folder_handles.h"
#include "platform/paths.h"
#include "platform/prompts.h"

namespace {
// Binary mode keeps the bytes as written on every platform, which the comparisons with blocks of
// 0xFF and line feeds rely on. A file that cannot be opened reads as an empty string.
std::string ReadTransferFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A job tree naming surfaces 1 and 2.
std::string JobTree()
{
    std::string tree = "ZR6150 QM4945 1 2 \n\n";
    for (int n : {1, 2}) {
        // Each surface is a 60-byte record whose byte 53 holds its number. Building the string by
        // size keeps its zero bytes through the appends, where a C string would end at the first
        // one.
        std::string data(60, '\0');
        data[53] = static_cast<char>(n);
        char header[64];
        std::snprintf(header, sizeof header, "CSurface 1 %10zu{\n", data.size());
        tree += header + data + "\r\n}\n";
    }
    return tree;
}

// Members are built in the order declared: channel keeps references to sim and clock, so both come
// before it. Assigning a fresh AnalyserSim to sim inside a test resets the analyser without
// disturbing those references, but channel settings such as unechoed and blockMode stay as they
// were.
class AnalyserTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The restart test writes AutoStart and the dial-up test writes a site into these
        // sections, so both are reset before each test.
        GetMainApp().WriteProfileString("ASK6150", nullptr, nullptr, true, false);
        GetMainApp().WriteProfileString("SiteList", nullptr, nullptr, true, false);
        session.channel = &channel;
        session.downloadDir = platform::MakeTempFolder("download");
        // Indexing creates the empty folders. The simulator answers OK to a change of folder only
        // for one that is a key here, so each level of the path needs its own.
        sim.folders["C:\\"];
        sim.folders["C:\\DATA"];
        sim.folders["C:\\DATA\\MEAS1"];
        // Gives the transfer the function that finds a job's segment file names; the job folder
        // test depends on it.
        comm6150::SetSegmentLister([](const std::string& path) { return CConvertQM4945().ListSegmentFiles(path); });
    }
    std::string Connect()
    {
        const std::string answer = comm6150::Connect(session);
        session.lastAnswer = answer;
        return answer;
    }
    // Returns the listed items whose names were asked for, in the order of the listing and not of
    // the names. A name that is not listed is left out without an error, which is why the backup
    // tests assert the size. It also sets the analyser's current folder back to MEAS1.
    std::vector<comm6150::ListItem> Tagged(std::initializer_list<const char*> names, bool backup = false)
    {
        sim.cwd = "C:\\DATA\\MEAS1";
        std::string answer = comm6150::QueryInstrument(session, ":Sy:F_M:Dir?");
        std::vector<comm6150::ListItem> items;
        for (const comm6150::ListItem& item : comm6150::ListingItems(answer, backup))
            for (const char* name : names)
                if (item.name == name)
                    items.push_back(item);
        return items;
    }

    platform::ManualClock clock{1000};
    platform::ScopedClock pinned{clock};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    AnalyserSim sim;
    FakeAnalyserChannel channel{sim, clock};
    C6150Session session;
};
} // namespace

TEST_F(AnalyserTransfer, ConnectionAsksStateSwitchesFramingAndReadsThePath)
{
    EXPECT_EQ(Connect(), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    // Framing is switched off before the length is asked and on once the answer is usable; the
    // path is the first thing asked with framing on.
    EXPECT_EQ(sim.received, (std::vector<std::string>{":M:S?\n", ":SY:R:R OFF\n", ":SY:R:R:L?\n", ":SY:R:R ON\n",
                                                      ":SE:m_path?\n"}));
    EXPECT_TRUE(channel.IsBlockMode());
    EXPECT_EQ(channel.blockSize, 500);
    EXPECT_FALSE(session.StatusUnknown);
    EXPECT_TRUE(prompts.AskedSoFar().empty());
}

TEST_F(AnalyserTransfer, ConnectionOutcomes)
{
    // Measuring, and the user keeps the measurement: FAIL and no error box.
    sim.measuring = true;
    prompts.AnswerMessage(platform::IDNO);
    EXPECT_EQ(Connect(), "FAIL");
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_NE(prompts.AskedSoFar()[0].text.find("Stop current measurement?"), std::string::npos);
    EXPECT_EQ(prompts.AskedSoFar()[0].style, platform::MB_YESNO); // Yes and No, no icon

    // No state answer: six breaks, then the module query gives an unknown state.
    sim = AnalyserSim();
    sim.answersState = false;
    EXPECT_EQ(Connect(), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    EXPECT_EQ(std::count(sim.received.begin(), sim.received.end(), "\x03"), 6);
    EXPECT_TRUE(session.StatusUnknown);

    // The state answers only after the breaks, the user stops the measurement, and the stop command
    // (the last one sent) does not come back: the connection fails before it asks for the path.
    sim = AnalyserSim();
    // Only the first state query goes unanswered; the next one reports M. The channel still passes
    // the stop command on and loses just its echo.
    sim.stateWithheld = 1;
    sim.measuring = true;
    channel.unechoed = ":Sy:A:A?\n";
    prompts.AnswerMessage(platform::IDYES);
    EXPECT_EQ(Connect(), "FAIL");
    EXPECT_EQ(prompts.AskedSoFar().back().caption, "Communication Error - Command :SE:m_path failed");
    EXPECT_EQ(std::count(sim.received.begin(), sim.received.end(), ":SE:m_path?\n"), 0);
    channel.unechoed.clear();

    // Neither: the prompt was not received.
    sim = AnalyserSim();
    sim.answersState = sim.answersModule = false;
    EXPECT_EQ(Connect(), "FAIL");
    EXPECT_EQ(prompts.AskedSoFar().back().caption, "Communication Error - Prompt not received");

    // A frame length outside 4 to 1000 keeps direct mode; a path answer without its head is replaced.
    sim = AnalyserSim();
    sim.frameLength = 2000;
    sim.pathAnswer = "garbage\n";
    // The channel outlives the reset of sim, and an earlier connection put it in block mode;
    // starting from 0 makes the check below speak for this connection alone.
    channel.SetBlockMode(0);
    EXPECT_EQ(Connect(), std::string(comm6150::kDefaultPathAnswer));
    EXPECT_EQ(std::count(sim.received.begin(), sim.received.end(), ":SY:R:R ON\n"), 0);
    EXPECT_FALSE(channel.IsBlockMode());

    // A long path answer is read whole, up to its line feed.
    sim = AnalyserSim();
    sim.pathAnswer = ":SE:M_PAT \"C:\\" + std::string(5000, 'D') + "\"\n";
    EXPECT_EQ(Connect(), sim.pathAnswer);
}

TEST_F(AnalyserTransfer, DataBlockChecksAndProgress)
{
    const std::filesystem::path local = session.downloadDir / "F.S1";
    // 300 bytes of 0xFF add up to 76,500, and 76,500 - 65,536 = 10,964, which is 0x2ad4: the sum
    // is accepted in decimal or hexadecimal. One less, or no sum at all, fails and leaves the text
    // FAIL in the local file.
    struct Case {
        std::string trailer;
        comm6150::FileAnswer answer;
        std::string content;
    } cases[] = {{",10964\n", comm6150::FileAnswer::Block, std::string(300, '\xFF')},
                 {",10963\n", comm6150::FileAnswer::Failed, "FAIL"},
                 {",0x2ad4\n", comm6150::FileAnswer::Block, std::string(300, '\xFF')},
                 {"\n", comm6150::FileAnswer::Failed, "FAIL"}};
    for (const Case& c : cases) {
        sim.AddFile(sim.cwd, "F.S1", std::string(300, '\xFF'));
        sim.trailers["F.S1"] = c.trailer;
        EXPECT_EQ(comm6150::SendFileCommand(session, ":SY:F_M:CO? \"F.S1\"", local), c.answer) << c.trailer;
        EXPECT_EQ(ReadTransferFile(local), c.content) << c.trailer;
    }
    EXPECT_EQ(prompts.AskedSoFar().back().caption, "Communication Error - Checksum Error");

    // At 38400 bit/s a block of 3,840 bytes shows no progress, one of 3,841 does.
    sim.trailers.clear();
    for (std::size_t size : {3840u, 3841u}) {
        sim.AddFile(sim.cwd, "F.S1", std::string(size, 'a'));
        EXPECT_EQ(comm6150::SendFileCommand(session, ":SY:F_M:CO? \"F.S1\"", local), comm6150::FileAnswer::Block);
    }
    // The list holds one box for the two copies, the one for 3,841 bytes, and a finished copy
    // leaves it at 10000.
    ASSERT_EQ(prompts.Progresses().size(), 1u);
    EXPECT_EQ(prompts.Progresses()[0].position, 10000);

    // A cancelled progress sends a carriage return, leaves "FAIL" and says it was cancelled (no
    // communication error) once the transfer has ended.
    const std::size_t boxes = prompts.AskedSoFar().size();
    prompts.CancelProgressAt(0);
    sim.AddFile(sim.cwd, "F.S1", std::string(5000, 'a'));
    EXPECT_EQ(comm6150::SendFileCommand(session, ":SY:F_M:CO? \"F.S1\"", local), comm6150::FileAnswer::Failed);
    EXPECT_EQ(ReadTransferFile(local), "FAIL");
    EXPECT_EQ(sim.received.back(), "\r");
    ASSERT_EQ(prompts.AskedSoFar().size(), boxes + 1); // the progress
    comm6150::ShowCancelledCopy(session);
    ASSERT_EQ(prompts.AskedSoFar().size(), boxes + 2);
    EXPECT_EQ(prompts.AskedSoFar().back().text, "The transfer was cancelled: \"F.S1\" was not kept.");
    // The cancellation is reported once: the first call added the box, and this one finds nothing
    // left to say.
    comm6150::ShowCancelledCopy(session);
    EXPECT_EQ(prompts.AskedSoFar().size(), boxes + 2);
}

// The "Transfer Data" box of a long copy names the file and counts the frames the link refused and
// had sent again.
TEST_F(AnalyserTransfer, TransferBoxCountsTheRetransmissions)
{
    const std::filesystem::path local = session.downloadDir / "F.S1";
    // refusedPerRead raises the channel's error count at every Read; the clean copy goes first,
    // while that count is still 0.
    for (int refused : {0, 1}) {
        channel.refusedPerRead = refused;
        sim.AddFile(sim.cwd, "F.S1", std::string(5000, 'a'));
        EXPECT_EQ(comm6150::SendFileCommand(session, ":SY:F_M:CO? \"F.S1\"", local), comm6150::FileAnswer::Block);
    }
    const auto progresses = prompts.Progresses();
    ASSERT_EQ(progresses.size(), 2u);
    for (const auto& box : progresses) {
        EXPECT_TRUE(box.transfer);
        EXPECT_TRUE(box.cancellable);
        EXPECT_EQ(box.texts, std::vector<std::string>{"Now transferring: F.S1"});
        EXPECT_EQ(box.position, 10000);
    }
    // A clean line counts none; a refusing one its re-sent frames.
    EXPECT_EQ(progresses[0].retransmissions, 0);
    ASSERT_GT(channel.GetErrorCount(), 0);
    // The number depends on how many reads the copy takes, so it is compared with the channel's
    // own count and not with a constant.
    EXPECT_EQ(progresses[1].retransmissions, channel.GetErrorCount());
}

TEST_F(AnalyserTransfer, BadBlockHeadsEndWithAMessageAndNoHang)
{
    const std::filesystem::path local = session.downloadDir / "F.S1";
    // The first digit gives the number of length digits. In turn: nine digits announcing
    // 999,999,999 bytes with none following, a digit count that is no digit, three digits promised
    // and none sent, 20 bytes promised and three sent, and a bare #. The simulator ends each read
    // for missing bytes with a time-out on the manual clock.
    for (std::string answer : {"#9999999999", "#x12", "#3", "#220abc", "#"}) {
        sim.lineAnswers["F.S1"] = answer;
        EXPECT_EQ(comm6150::SendFileCommand(session, ":SY:F_M:CO? \"F.S1\"", local), comm6150::FileAnswer::Failed)
            << answer;
        EXPECT_EQ(ReadTransferFile(local), "FAIL") << answer;
    }
}

TEST_F(AnalyserTransfer, ImportFetchesResultSetInOrderAndRemovesWhenAsked)
{
    for (const char* name : {"X.TOM", "X.PRS", "X.PRP", "X.TOP"})
        sim.AddFile(sim.cwd, name, AnalyserFile(std::string(name) + " body"));
    sim.AddFile(sim.cwd, "Y.S1", AnalyserFile("y"));
    Connect();
    // Only X.TOM is tagged; the other three come along as its set. The two flags are backup, then
    // removal on the analyser after the transfer.
    const auto report = comm6150::FetchItems(session, Tagged({"X.TOM"}), sim.cwd, false, true, {});
    EXPECT_EQ(report.fileList, "X.TOM X.PRS X.PRP X.TOP ");
    std::vector<std::string> fetched;
    for (const std::string& line : sim.received)
        if (line.rfind(":SY:F_M:CO? ", 0) == 0)
            fetched.push_back(line);
    // The simulator lists the names sorted, as X.PRP, X.PRS, X.TOM, X.TOP, so this order comes
    // from the transfer routine and not from the listing.
    EXPECT_EQ(fetched, (std::vector<std::string>{":SY:F_M:CO? \"X.TOM\"\n", ":SY:F_M:CO? \"X.PRS\"\n",
                                                 ":SY:F_M:CO? \"X.PRP\"\n", ":SY:F_M:CO? \"X.TOP\"\n"}));
    for (const char* name : {"X.TOM", "X.PRS", "X.PRP", "X.TOP"})
        EXPECT_EQ(ReadTransferFile(session.downloadDir / name), AnalyserFile(std::string(name) + " body"));
    EXPECT_EQ(sim.folders["C:\\DATA\\MEAS1"].size(), 1u); // only Y.S1 is left

    comm6150::EndTransfer(session, false);
    EXPECT_EQ(sim.received.back(), ":SY:R:R OFF\n");
    EXPECT_FALSE(channel.dtr);
    EXPECT_FALSE(sim.restarted);
}

TEST_F(AnalyserTransfer, ImportStopsAtAFailureAndKeepsWhatFailedOnTheAnalyser)
{
    sim.AddFile(sim.cwd, "A.S1", AnalyserFile("a"));
    sim.AddFile(sim.cwd, "B.S1", AnalyserFile("b"));
    sim.AddFile(sim.cwd, "C.S1", AnalyserFile("c"));
    sim.AddFile(sim.cwd, "D.S1", "not an analyser file");
    sim.trailers["B.S1"] = ",1\n";
    Connect();
    auto report = comm6150::FetchItems(session, Tagged({"A.S1", "B.S1", "C.S1"}), sim.cwd, false, true, {});
    EXPECT_EQ(report.fileList, "A.S1 ");
    EXPECT_TRUE(report.failed);
    // An import leaves no local file for a failed copy and goes no further, so C.S1 is not stored
    // either. Of the files tagged here, A.S1 was copied whole and is gone from the analyser, while
    // B.S1 is still there.
    EXPECT_FALSE(std::filesystem::exists(session.downloadDir / "B.S1"));
    EXPECT_FALSE(std::filesystem::exists(session.downloadDir / "C.S1"));
    EXPECT_EQ(sim.folders["C:\\DATA\\MEAS1"].count("A.S1"), 0u);
    EXPECT_EQ(sim.folders["C:\\DATA\\MEAS1"].count("B.S1"), 1u);

    // A copy answered by a text line, and a file its check removes: neither listed nor deleted.
    sim.lineAnswers["C.S1"] = "BUSY\n";
    // C.S1 never arrives as a block, while D.S1 arrives with a right sum but without the ZR6150
    // head.
    for (const char* name : {"C.S1", "D.S1"}) {
        report = comm6150::FetchItems(session, Tagged({name}), sim.cwd, false, true, {});
        EXPECT_EQ(report.fileList, "") << name;
        EXPECT_EQ(sim.folders["C:\\DATA\\MEAS1"].count(name), 1u) << name;
        EXPECT_FALSE(std::filesystem::exists(session.downloadDir / name)) << name;
    }
}

TEST_F(AnalyserTransfer, ImportFetchesAJobFolderWithItsSegments)
{
    const std::string job = "C:\\DATA\\MEAS1\\J.SI";
    sim.AddFile(job, "J.STP", AnalyserFile("setup"));
    // The tree names surfaces 1 and 2; the segment files 0001.sgm and 0002.sgm below carry those
    // numbers in four digits.
    sim.AddFile(job, "TREE.SRF", JobTree());
    sim.AddFile(job, "RESULT.DAT", AnalyserFile("result"));
    sim.AddFile(job, "0001.sgm", AnalyserFile("s1"));
    sim.AddFile(job, "0002.sgm", AnalyserFile("s2"));
    Connect();
    const auto report = comm6150::FetchItems(session, Tagged({"J.SI"}), sim.cwd, false, false, {});
    // The list names the folder alone. Its files are compared below with the simulator's copies,
    // which are still there because removal is off.
    EXPECT_EQ(report.fileList, "J.SI ");
    for (const char* name : {"J.STP", "TREE.SRF", "RESULT.DAT", "0001.sgm", "0002.sgm"})
        EXPECT_EQ(ReadTransferFile(session.downloadDir / "J.SI" / name), sim.folders[job][name]) << name;
}

TEST_F(AnalyserTransfer, NamesThatCannotTravelAreSkippedBeforeAnythingIsAsked)
{
    for (const char* name : {"A B.S1", "X..Y.S1", "OK.S1"})
        sim.AddFile(sim.cwd, name, AnalyserFile(name));
    Connect();
    sim.cwd = "C:\\DATA\\MEAS1";
    std::vector<std::string> refused;
    const auto listed =
        comm6150::ListingItems(comm6150::QueryInstrument(session, ":Sy:F_M:Dir?"), false, &refused);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "OK.S1");
    EXPECT_EQ(refused, (std::vector<std::string>{"A B.S1", "X..Y.S1"}));

    // Handed to the transfer all the same, with removal after transfer: skipped and named, and
    // nothing is requested or deleted on the analyser.
    std::vector<comm6150::ListItem> items = listed;
    // Each item goes in at the front, so the list becomes X..Y.S1, A B.S1, OK.S1; the order of
    // report.skipped below follows from that.
    for (const char* name : {"A B.S1", "X..Y.S1"}) {
        comm6150::ListItem item = listed[0];
        item.name = name;
        items.insert(items.begin(), item);
    }
    const std::size_t before = sim.received.size();
    const auto report = comm6150::FetchItems(session, items, sim.cwd, false, true, {});
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"X..Y.S1", "A B.S1"}));
    EXPECT_EQ(report.fileList, "OK.S1 ");
    for (std::size_t i = before; i < sim.received.size(); ++i)
        EXPECT_EQ(sim.received[i].find("Y.S1"), std::string::npos) << sim.received[i];
    EXPECT_EQ(sim.folders[sim.cwd].count("A B.S1"), 1u);
    EXPECT_EQ(sim.folders[sim.cwd].count("X..Y.S1"), 1u);
    EXPECT_EQ(sim.folders[sim.cwd].count("OK.S1"), 0u);
}

TEST_F(AnalyserTransfer, BackupCopiesFilesAndFoldersAndKeepsThem)
{
    sim.AddFile(sim.cwd, "X.TOM", AnalyserFile("tom"));
    sim.AddFile(sim.cwd, "X.PRP", AnalyserFile("prp"));
    sim.AddFile(sim.cwd, "X.PRS", AnalyserFile("prs"));
    sim.AddFile(sim.cwd, "X.TOP", AnalyserFile("top"));
    sim.AddFile("C:\\DATA\\MEAS1\\OLD.BA", "K.S1", AnalyserFile("k"));
    sim.AddFile("C:\\DATA\\MEAS1\\OLD.BA", "bad:name", AnalyserFile("k"));
    Connect();
    const auto items = Tagged({"X.TOM", "OLD.BA"}, true);
    ASSERT_EQ(items.size(), 2u);
    const auto report = comm6150::FetchItems(session, items, "C:\\DATA\\MEAS1", true, true, {});
    // In a backup the file list stays empty although copies succeeded; the files on disk are what
    // shows them.
    EXPECT_EQ(report.fileList, "");
    for (const char* name : {"X.TOM", "X.PRP", "X.PRS", "X.TOP"})
        EXPECT_TRUE(std::filesystem::exists(session.downloadDir / name)) << name;
    EXPECT_EQ(ReadTransferFile(session.downloadDir / "OLD.BA" / "K.S1"), AnalyserFile("k"));
    EXPECT_EQ(report.skipped, std::vector<std::string>{"bad:name"});
    // Not every file of the folder was copied: the folder stays on the analyser.
    EXPECT_EQ(sim.folders.count("C:\\DATA\\MEAS1\\OLD.BA"), 1u);
    // The loose files were stored and removed. OLD.BA is a key of its own in sim.folders and does
    // not count here.
    EXPECT_EQ(sim.folders["C:\\DATA\\MEAS1"].size(), 0u);
}

TEST_F(AnalyserTransfer, BackupGoesPastAnEntryWithoutANameAndKeepsThatFolderOnTheAnalyser)
{
    sim.AddFile("C:\\DATA\\MEAS1\\OLD.BA", "A.S1", AnalyserFile("a"));
    sim.AddFile("C:\\DATA\\MEAS1\\OLD.BA", "K.S1", AnalyserFile("k"));
    // The listing starts with the folder, then an entry with an empty name and the field x, then
    // the real files, so both files lie behind the nameless entry.
    sim.listingHeads["C:\\DATA\\MEAS1\\OLD.BA"] = ",,\"x\"";
    Connect();
    const auto items = Tagged({"OLD.BA"}, true);
    ASSERT_EQ(items.size(), 1u);
    const auto report = comm6150::FetchItems(session, items, "C:\\DATA\\MEAS1", true, true, {});
    EXPECT_EQ(ReadTransferFile(session.downloadDir / "OLD.BA" / "A.S1"), AnalyserFile("a"));
    EXPECT_EQ(ReadTransferFile(session.downloadDir / "OLD.BA" / "K.S1"), AnalyserFile("k"));
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(sim.folders.count("C:\\DATA\\MEAS1\\OLD.BA"), 1u);
}

TEST_F(AnalyserTransfer, BackupLeavesAFailedCopyAsItEndedAndAnOlderCopyUnderATextAnswer)
{
    sim.AddFile(sim.cwd, "BAD.S1", AnalyserFile("bad"));
    sim.trailers["BAD.S1"] = ",1\n";
    sim.AddFile(sim.cwd, "BUSY.S1", AnalyserFile("busy"));
    sim.lineAnswers["BUSY.S1"] = "BUSY\n";
    sim.AddFile(sim.cwd, "GOOD.S1", AnalyserFile("good"));
    // The user's folder already holds an earlier backup of BUSY.S1.
    ASSERT_TRUE(platform::WriteNewFile(session.downloadDir / "BUSY.S1", "earlier copy", 0600));
    Connect();
    const auto items = Tagged({"BAD.S1", "BUSY.S1", "GOOD.S1"}, true);
    ASSERT_EQ(items.size(), 3u);
    // Unlike an import, a backup goes on after a failure: GOOD.S1 is listed after the two that
    // fail and still arrives.
    const auto report = comm6150::FetchItems(session, items, "C:\\DATA\\MEAS1", true, true, {});
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(ReadTransferFile(session.downloadDir / "BAD.S1"), "FAIL");
    EXPECT_EQ(ReadTransferFile(session.downloadDir / "BUSY.S1"), "earlier copy");
    EXPECT_EQ(ReadTransferFile(session.downloadDir / "GOOD.S1"), AnalyserFile("good"));
    // Only the stored copy is deleted on the analyser.
    EXPECT_EQ(sim.folders[sim.cwd].count("GOOD.S1"), 0u);
    EXPECT_EQ(sim.folders[sim.cwd].count("BAD.S1"), 1u);
    EXPECT_EQ(sim.folders[sim.cwd].count("BUSY.S1"), 1u);
}

TEST_F(AnalyserTransfer, RestartAfterFinishAndCancel)
{
    // In these rows 0 leaves the measurement stopped, 1 asks, and 2 restarts without a question
    // after Finish but asks after Cancel. An unknown state takes precedence over 1 and 2: there is
    // neither a question nor a restart.
    struct Case {
        int autostart;
        bool cancelled, unknown;
        int answer; // 0: no question expected
        bool restarted;
    } cases[] = {{0, false, false, 0, false},
                 {2, false, false, 0, true},
                 {2, true, false, platform::IDNO, false},
                 {1, false, false, platform::IDYES, true},
                 {1, true, false, platform::IDYES, true},
                 {2, false, true, 0, false},
                 {1, true, true, 0, false},
                 // A value the communication page never writes: Finish leaves the measurement
                 // stopped without a question, Cancel asks as for any value but 0.
                 {3, false, false, 0, false},
                 {3, true, false, platform::IDYES, true}};
    for (const Case& c : cases) {
        GetMainApp().WriteProfileInt("ASK6150", "AutoStart", c.autostart, true, false);
        sim.restarted = false;
        session.StatusUnknown = c.unknown;
        const std::size_t before = prompts.AskedSoFar().size();
        // An answer is scripted only where a box is expected, so none is left over for a later
        // row.
        if (c.answer)
            prompts.AnswerMessage(c.answer);
        comm6150::EndTransfer(session, c.cancelled);
        EXPECT_EQ(prompts.AskedSoFar().size(), before + (c.answer ? 1 : 0)) << c.autostart << c.cancelled;
        EXPECT_EQ(sim.restarted, c.restarted) << c.autostart << c.cancelled << c.unknown;
    }
}

TEST_F(AnalyserTransfer, DialUpThroughTheModem)
{
    GetMainApp().WriteProfileString("SiteList", "Home", "9\\5551234", true, false);
    session.dialUp = true;
    session.siteName = "Home";
    session.modem.init = "ATZ<cr>ATE1";
    // One answer is released per command ending in a carriage return, so the list follows the
    // dialogue: two commands from the init string, the S7 query, then the dialling.
    channel.rawAnswers = {"ATZ\r\r\nOK\r", "ATE1\r\r\nOK\r", "ATS7?\r\n050\r\nOK\r\n", "CONNECT\r"};
    channel.dcd = true;
    const std::uint32_t start = clock.TickCount();
    EXPECT_EQ(Connect(), ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n");
    // The site's number is stored with a backslash after the 9, which is dialled as a space.
    EXPECT_EQ(channel.raw, "ATZ\rATE1\rATS7?\rATDT9 5551234\r");
    EXPECT_TRUE(session.ConnectedByModem);
    // Over the modem the link stays in direct mode, and the frame length is not even asked.
    EXPECT_FALSE(channel.IsBlockMode());
    EXPECT_EQ(std::count(sim.received.begin(), sim.received.end(), ":SY:R:R:L?\n"), 0);
    EXPECT_LT(clock.TickCount() - start, 10000u);

    // No carrier: the whole wait (S7 = 50 gives 52 s), then the box.
    channel.dcd = false;
    channel.raw.clear();
    channel.rawAnswers = {"OK\r", "ATS7?\r\n050\r\n", "NO CARRIER\r"};
    session.modem.init = "ATZ";
    clock.SetRealGrace(1); // the line never comes: no real time for it
    const std::uint32_t before = clock.TickCount();
    EXPECT_EQ(Connect(), "FAIL");
    // The wait comes from the 050 answer: 50 s plus 2 s is the lower bound, and a second full wait
    // would pass the 60 s limit.
    EXPECT_GE(clock.TickCount() - before, 52000u);
    EXPECT_LT(clock.TickCount() - before, 60000u);
    EXPECT_NE(prompts.AskedSoFar().back().text.find("CD didn't go high"), std::string::npos);

    // No site chosen.
    session.siteName.clear();
    channel.rawAnswers = {"OK\r"};
    EXPECT_EQ(Connect(), "FAIL");
    EXPECT_EQ(prompts.AskedSoFar().back().text, "Site Name undefined - Can not connect via modem..");
    EXPECT_EQ(prompts.AskedSoFar().back().style, platform::MB_OK); // no icon
}

TEST_F(AnalyserTransfer, HeaderCheckAndInstrumentFolderDeletion)
{
    // The head is the nine characters ZR6150 QM; eight are too few. The last row has a zero byte
    // in place of the space and needs the explicit length 9, or the string would end after six
    // characters.
    struct Case {
        std::string content;
        bool kept;
    } cases[] = {{"ZR6150 QM4943 x", true}, {"ZR6150 QM", true}, {"FAIL", false}, {"ZR6150 Q", false},
                 {std::string("ZR6150\0QM", 9), false}};
    for (const Case& c : cases) {
        const auto path = session.downloadDir / "h.bin";
        std::ofstream(path, std::ios::binary) << c.content;
        EXPECT_EQ(comm6150::Check6150FileHeader(path), c.kept) << c.content;
        // The check itself deletes a file it rejects, so its return value and the file's existence
        // go together.
        EXPECT_EQ(std::filesystem::exists(path), c.kept) << c.content;
    }
    sim.AddFile("C:\\DATA\\JOB.SI", "A.STP", "a");
    sim.AddFile("C:\\DATA\\JOB.SI", "TREE.SRF", "t");
    comm6150::DeleteInstrumentDir(session, "C:\\DATA\\JOB.SI");
    EXPECT_EQ(sim.folders.count("C:\\DATA\\JOB.SI"), 0u);
    std::vector<std::string> deletes;
    for (const std::string& line : sim.received)
        if (line.rfind(":SY:F_M:DE? ", 0) == 0)
            deletes.push_back(line);
    // The files go first by bare name, which the simulator resolves against the current folder,
    // and the folder goes last by its full path.
    EXPECT_EQ(deletes, (std::vector<std::string>{":SY:F_M:DE? \"A.STP\"\n", ":SY:F_M:DE? \"TREE.SRF\"\n",
                                                 ":SY:F_M:DE? \"C:\\DATA\\JOB.SI\"\n"}));
    // A folder in a drive's root is deleted from that root, not from "C:" (the drive's current
    // folder: the folder itself).
    sim.AddFile("C:\\TOP.SI", "B.STP", "b");
    comm6150::DeleteInstrumentDir(session, "C:\\TOP.SI");
    EXPECT_EQ(sim.folders.count("C:\\TOP.SI"), 0u);
    EXPECT_EQ(std::count(sim.received.begin(), sim.received.end(), ":Sy:F_M:Ch_Dir? \"C:\\\"\n"), 1);
}

TEST_F(AnalyserTransfer, PrintoutResultFiles)
{
    // The no-data text matches in any letter case, as the second and third rows show. With 100
    // characters before it, FAIL starts at offset 100 and is out of reach.
    struct Case {
        std::string content;
        bool fail;
        int noData;
    } cases[] = {{"FAIL", true, 0},
                 {"ok\nno data here", false, 1},
                 {"No Data", false, 1},
                 {std::string(100, 'x') + "FAIL", false, 0}, // beyond the first 100 characters
                 {"first\nsecond\nNO DATA", false, 0},      // only two lines count
                 {"measurement", false, 0}};
    const auto path = session.downloadDir / "6117.OVL";
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << c.content;
        const std::size_t boxes = prompts.AskedSoFar().size();
        EXPECT_EQ(comm6150::ResultFileHasFail(path), c.fail) << c.content;
        EXPECT_EQ(prompts.AskedSoFar().size(), boxes + (c.fail ? 1 : 0)) << c.content;
        EXPECT_EQ(comm6150::ResultFileHasNoData(path), c.noData) << c.content;
    }
    // A file that does not exist counts both as failed and as without data.
    EXPECT_TRUE(comm6150::ResultFileHasFail(session.downloadDir / "missing"));
    EXPECT_EQ(comm6150::ResultFileHasNoData(session.downloadDir / "missing"), 1);
}
