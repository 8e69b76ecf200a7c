/*
 * Checks the 6118 routines from connecting to ending a transfer, over a scripted port with
 * Meter6118Sim at the far end. Connecting identifies the meter, deals with a running measurement
 * and, over a cable, switches framing on; listing, fetching and EndTransfer then work on the
 * channel kept in the session. Tests therefore connect first, and set what the connection depends
 * on, such as sleep or frame length, before that. Results are read from the download folder, the
 * simulator's file table and command log, and the recorded messages. The file list parser is also
 * tested alone, on plain text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_app.h"
#include "comm/analyser_port.h"
#include "comm/meter6118.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/meter6118_sim.h"

namespace {
// Binary mode matters because fetched files may hold any byte value. A missing file reads as
// empty, so the tests check separately whether a file exists.
std::string Read6118File(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Finds a command sent at any point, compared whole; it says nothing about order.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The 6118 routines over the real link on a scripted port whose far end is the simulated meter.
class Meter6118Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetMainApp().WriteProfileString("ASK6118", nullptr, nullptr, true, false);
        session.downloadDir = platform::MakeTempFolder("download6118");
        // A test may connect more than once, and each time a new port is attached to the same
        // simulator object. Assigning a fresh Meter6118Sim to it therefore takes effect at the
        // next connection.
        previous = comm6150::SetChannelOpener([this](int, std::int32_t) {
            port = new ScriptedPort(clock);
            sim.Attach(*port);
            return std::unique_ptr<CAnalyserChannel>(new CLinkChannel(port));
        });
    }
    void TearDown() override { comm6150::SetChannelOpener(previous); }
    std::string Connect() { return meter6118::Connect6118(session); }
    std::string Caption() const { return prompts.AskedSoFar().empty() ? "" : prompts.AskedSoFar().back().caption; }

    platform::ManualClock clock{1000};
    platform::ScopedClock pinned{clock};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    Meter6118Sim sim;
    ScriptedPort* port = nullptr; // owned by the session's channel
    C6150Session session;
    comm6150::ChannelOpener previous;
};
} // namespace

TEST_F(Meter6118Transfer, ConnectionIdentifiesAndSwitchesFramingOn)
{
    ASSERT_EQ(Connect(), "OK");
    // Framing is switched off first, so that identification and status travel as plain lines
    // whatever state the meter was left in. It is switched on last, once the frame length is
    // known, and both ends must then agree on it.
    EXPECT_EQ(sim.received, (std::vector<std::string>{":R:R OFF", "ID?", "Status?", ":R:R_L?", ":R:R ON"}));
    EXPECT_TRUE(sim.framed);
    EXPECT_TRUE(session.channel->IsBlockMode());
    EXPECT_TRUE(prompts.AskedSoFar().empty());
}

TEST_F(Meter6118Transfer, SleepingMeterIsWokenByFiveLineFeedsUnframed)
{
    sim.asleep = true;
    const std::uint32_t start = clock.TickCount();
    ASSERT_EQ(Connect(), "OK");
    EXPECT_EQ(sim.wakeUps, 5);
    EXPECT_EQ(port->mode, 1);
    // The time is read from the manual clock: waking the meter has to take at least 9030 ms of it.
    EXPECT_GE(clock.TickCount() - start, 9030u);
}

TEST_F(Meter6118Transfer, DialUpSkipsTheWakeUpAndNeverFrames)
{
    GetMainApp().WriteProfileString("SiteList", "Field", "5551234", true, false);
    session.dialUp = true;
    session.siteName = "Field";
    sim.behindModem = true;
    // Over a cable the CTS state could call for a wake-up. Here the first command must directly
    // follow the dialled number in what was written, which leaves no room for line feeds.
    sim.ctsOff = true;
    ASSERT_EQ(Connect(), "OK");
    EXPECT_TRUE(session.ConnectedByModem);
    // No line feeds before the first command, though CTS is off.
    EXPECT_NE(port->Written().find("5551234\r\n:R:R OFF\n"), std::string::npos);
    EXPECT_EQ(sim.received, (std::vector<std::string>{":R:R OFF", "ID?", "Status?"}));
    EXPECT_FALSE(session.channel->IsBlockMode());
}

TEST_F(Meter6118Transfer, ConnectionFailures)
{
    // An identification naming another model: three reads of 2 s (the two after the line wait in
    // vain), then the prompt failure.
    sim.idLines = {"ID 6150\n"};
    std::uint32_t start = clock.TickCount();
    EXPECT_EQ(Connect(), "FAIL");
    EXPECT_EQ(clock.TickCount() - start, 4000u);
    EXPECT_EQ(Caption(), "Communication Error - Prompt not received");
    EXPECT_FALSE(Has(sim.received, "Status?"));

    // A line starting with the model number does not identify it either (it must follow the first character).
    sim = Meter6118Sim();
    sim.idLines = {"6118\n", "x\n", "y\n"};
    EXPECT_EQ(Connect(), "FAIL");

    // Measuring, and the user keeps the measurement: FAIL with the question only.
    sim = Meter6118Sim();
    sim.measuring = true;
    // Messages from the failures above are still in the list, so new ones are counted from here.
    const std::size_t asked = prompts.AskedSoFar().size();
    // The answer has to be queued before connecting, because the question is asked and answered
    // inside Connect.
    prompts.AnswerMessage(platform::IDNO);
    EXPECT_EQ(Connect(), "FAIL");
    ASSERT_EQ(prompts.AskedSoFar().size(), asked + 1);
    EXPECT_NE(prompts.AskedSoFar().back().text.find("Pause current measurement?"), std::string::npos);
    EXPECT_EQ(prompts.AskedSoFar().back().style, platform::MB_YESNO); // Yes and No, no icon
    EXPECT_FALSE(sim.paused);

    // Measuring, and Yes: paused and saved, then connected.
    sim = Meter6118Sim();
    sim.measuring = true;
    prompts.AnswerMessage(platform::IDYES);
    EXPECT_EQ(Connect(), "OK");
    EXPECT_TRUE(sim.paused);
    EXPECT_TRUE(Has(sim.received, "File:Save?"));

    // A frame length the link cannot use leaves the meter unframed.
    sim = Meter6118Sim();
    // A length that cannot be used is no reason to fail: the connection is made and stays with
    // plain lines.
    sim.frameLength = 2000;
    EXPECT_EQ(Connect(), "OK");
    EXPECT_FALSE(session.channel->IsBlockMode());
    EXPECT_FALSE(Has(sim.received, ":R:R ON"));
}

TEST(Meter6118FileList, KeepsMeasurementFilesWithPlainNames)
{
    std::vector<std::string> refused;
    // After the leading "DIR" the fields come in threes: name, date and size. Of the six entries
    // three are kept, and data.m34 is returned in upper case. DATE.M33 and DATA.S1 are dropped
    // silently, while the name with a path in it is also reported in the refused list.
    const auto rows = meter6118::ParseFileList(
        "\"DIR\",\"DATA.M33\",\"2026-01-02 03:04\",\"1234\",\"DATE.M33\",\"d\",\"1\",\"DATA.S1\",\"d\",\"1\","
        "\"data.m34\",\"d2\",\"77\",\"../X.M35\",\"d\",\"1\",\"LAST.M36\",\"d3\",\"5\"\n",
        &refused);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "DATA.M33");
    EXPECT_EQ(rows[0].date, "2026-01-02 03:04");
    EXPECT_EQ(rows[0].size, "1234");
    EXPECT_EQ(rows[1].name, "DATA.M34");
    EXPECT_EQ(rows[2].name, "LAST.M36");
    EXPECT_EQ(rows[2].size, "5"); // the line feed after the last quote is cut too
    EXPECT_EQ(refused, std::vector<std::string>{"../X.M35"});
    // The list of refused names is optional, and text without usable entries gives no rows rather
    // than an error.
    EXPECT_TRUE(meter6118::ParseFileList("no comma at all").empty());
    EXPECT_TRUE(meter6118::ParseFileList("\"DIR\",,,,").empty());
}

TEST_F(Meter6118Transfer, FetchesTaggedFilesThroughFramesAndStopsAtTheFirstFailure)
{
    std::string big(5000, '\0');
    // Since 7 and 256 have no common factor, every 256 bytes run through all byte values,
    // including zero, carriage return and line feed, which a transfer handling text would damage.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    sim.files = {{"A.M32", big}, {"B.M33", "bbbb"}, {"C.M34", "cccc"}};
    ASSERT_EQ(Connect(), "OK");
    std::vector<meter6118::FileRow> rows;
    ASSERT_TRUE(meter6118::ListFiles(session, rows));
    ASSERT_EQ(rows.size(), 3u);

    sim.truncated = {"B.M33"};
    std::vector<std::string> statuses;
    // The third argument asks for each file to be deleted on the meter after it has been fetched.
    // The callback runs before each attempt, so B.M33 is announced although it fails, and C.M34 is
    // never reached.
    const auto report = meter6118::FetchFiles(session, {"A.M32", "B.M33", "C.M34"}, true,
                                              [&](const std::string& s) { statuses.push_back(s); });
    EXPECT_TRUE(report.failed);
    // Each fetched name is followed by a blank, including the last.
    EXPECT_EQ(report.fileList, "A.M32 ");
    EXPECT_EQ(Read6118File(session.downloadDir / "A.M32"), big);
    EXPECT_FALSE(std::filesystem::exists(session.downloadDir / "B.M33"));
    EXPECT_FALSE(std::filesystem::exists(session.downloadDir / "C.M34"));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Now transferring: A.M32", "Now transferring: B.M33"}));
    // Only the verified copy was deleted on the meter.
    EXPECT_EQ(sim.files.count("A.M32"), 0u);
    EXPECT_EQ(sim.files.count("B.M33"), 1u);
    EXPECT_NE(prompts.AskedSoFar().back().text.find("No communication with 6118"), std::string::npos);
}

TEST_F(Meter6118Transfer, BlockSumCountsBytesAsSigned)
{
    ASSERT_EQ(Connect(), "OK");
    // The bytes 0x80 and 0x01 count as -128 + 1 = -127, which is 65536 - 127 = 65409 in 16 bits.
    // Counting them as unsigned would give 129, which has to be refused, and so does a block
    // without a sum.
    struct Case {
        std::string trailer;
        bool kept;
    } cases[] = {{",65409\n", true}, {",129\n", false}, {"\n", false}};
    for (const Case& c : cases) {
        sim.files = {{"S.M32", std::string("\x80\x01", 2)}};
        sim.trailers["S.M32"] = c.trailer;
        const auto report = meter6118::FetchFiles(session, {"S.M32"}, true);
        EXPECT_EQ(report.failed, !c.kept) << c.trailer;
        // The first case leaves S.M32 in the folder, so the later ones also show that a refused
        // transfer does not leave the earlier copy under that name.
        EXPECT_EQ(std::filesystem::exists(session.downloadDir / "S.M32"), c.kept) << c.trailer;
        EXPECT_EQ(sim.files.count("S.M32"), c.kept ? 0u : 1u) << c.trailer;
    }
}

TEST_F(Meter6118Transfer, TextAnswerOrHugeLengthIsAFailureThatDeletesNothing)
{
    ASSERT_EQ(Connect(), "OK");
    sim.files = {{"T.M32", "data"}, {"H.M32", "data"}};
    // The meter answers with a line of text where a data block is expected.
    sim.lineAnswers["T.M32"] = "ERROR BUSY\n";
    auto report = meter6118::FetchFiles(session, {"T.M32"}, true);
    EXPECT_TRUE(report.failed);
    EXPECT_EQ(report.fileList, "");
    EXPECT_EQ(sim.files.count("T.M32"), 1u);

    // A block announcing nearly 1 GB that then goes silent ends within the time-outs, leaving no file.
    sim.lineAnswers["H.M32"] = "#9999999999abc";
    const std::uint32_t start = clock.TickCount();
    report = meter6118::FetchFiles(session, {"H.M32"}, true);
    EXPECT_TRUE(report.failed);
    EXPECT_LT(clock.TickCount() - start, 120000u);
    EXPECT_FALSE(std::filesystem::exists(session.downloadDir / "H.M32"));
    EXPECT_EQ(sim.files.count("H.M32"), 1u);
}

TEST_F(Meter6118Transfer, EndlessListingIsRefusedWithItsMessage)
{
    sim.frameLength = 1000;
    ASSERT_EQ(Connect(), "OK");
    std::string listing = "\"DIR\"";
    // Builds just over 16 MB (16777216 bytes) of well-formed entries, so it is the size and not
    // the content that is refused. No rows may be handed back, not even those already received.
    while (listing.size() <= (16u << 20))
        listing += ",\"DATA.M33\",\"2026-12-01 10:00:00\",\"1234\"";
    sim.listing = listing + "\n";
    std::vector<meter6118::FileRow> rows;
    EXPECT_FALSE(meter6118::ListFiles(session, rows));
    EXPECT_TRUE(rows.empty());
    EXPECT_NE(prompts.AskedSoFar().back().text.find("No communication with 6118"), std::string::npos);
    EXPECT_EQ(prompts.AskedSoFar().back().caption, "Communication Error - Could not read answer from instrument");
}

TEST_F(Meter6118Transfer, AutostartRestartsAfterFinishWithoutAskingButCancelAsks)
{
    // The setting stays the same for both halves of the test. What differs is the second argument
    // of EndTransfer: false for a finished transfer, which restarts without a question, and true
    // for a cancelled one, which asks.
    GetMainApp().WriteProfileInt("ASK6118", "Autostart", 2, true, false);
    ASSERT_EQ(Connect(), "OK");
    meter6118::EndTransfer(session, false);
    EXPECT_TRUE(sim.restarted);
    EXPECT_TRUE(prompts.AskedSoFar().empty());
    // Framing is switched off as the last command whether or not the measurement restarts, and the
    // session then gives up its channel.
    EXPECT_EQ(sim.received.back(), ":R:R OFF");
    EXPECT_EQ(session.channel, nullptr);

    sim = Meter6118Sim();
    ASSERT_EQ(Connect(), "OK");
    prompts.AnswerMessage(platform::IDNO);
    meter6118::EndTransfer(session, true);
    ASSERT_EQ(prompts.AskedSoFar().size(), 1u);
    EXPECT_EQ(prompts.AskedSoFar()[0].text, "Do you want to restart the measurement in 6118?");
    EXPECT_EQ(prompts.AskedSoFar()[0].style, platform::MB_YESNO | platform::MB_ICONQUESTION);
    EXPECT_FALSE(sim.restarted);
    EXPECT_EQ(sim.received.back(), ":R:R OFF");
}

// What stands under the name a fetched file takes: a plain file of the user's is replaced; a link,
// dangling or to a file elsewhere, is neither followed nor counted as a fetched file, and the user is
// told why.
TEST_F(Meter6118Transfer, FetchedFileReplacesAPlainFileButNeverALink)
{
    ASSERT_EQ(Connect(), "OK");
    const std::filesystem::path elsewhere = platform::MakeTempFolder("elsewhere6118");
    const std::filesystem::path outside = elsewhere / "outside.txt";
    const std::filesystem::path local = session.downloadDir / "A.M32";
    enum class Before { Plain, Dangling, ToOutside };
    for (Before before : {Before::Plain, Before::Dangling, Before::ToOutside}) {
        SCOPED_TRACE(static_cast<int>(before));
        // remove deletes a link itself and not its target, and a missing file is no error, so each
        // round starts clean whatever the one before left behind.
        std::filesystem::remove(local);
        std::filesystem::remove(outside);
        // The old text is longer than the new one, so a file overwritten without being cut short
        // would show its tail.
        if (before == Before::Plain)
            std::ofstream(local) << "an older copy, longer than the new one";
        if (before == Before::ToOutside)
            std::ofstream(outside) << "not the program's";
        // The outside file is missing in the dangling case, since only ToOutside created it above.
        if (before != Before::Plain)
            std::filesystem::create_symlink(outside, local);
        sim.files = {{"A.M32", "fresh"}};
        const std::size_t asked = prompts.AskedSoFar().size();

        const auto report = meter6118::FetchFiles(session, {"A.M32"}, true);

        if (before == Before::Plain) {
            EXPECT_FALSE(report.failed);
            EXPECT_EQ(report.fileList, "A.M32 ");
            EXPECT_EQ(Read6118File(local), "fresh");
            EXPECT_EQ(sim.files.count("A.M32"), 0u);
            EXPECT_EQ(prompts.AskedSoFar().size(), asked);
            continue;
        }
        EXPECT_TRUE(report.failed);
        EXPECT_EQ(report.fileList, "");
        EXPECT_TRUE(std::filesystem::is_symlink(local));
        // In the dangling case the target must still be missing, because writing through the link
        // would have created it.
        EXPECT_EQ(std::filesystem::exists(outside), before == Before::ToOutside);
        if (before == Before::ToOutside) {
            EXPECT_EQ(Read6118File(outside), "not the program's");
        }
        // Not fetched, so not deleted on the meter either.
        EXPECT_EQ(sim.files.count("A.M32"), 1u);
        ASSERT_EQ(prompts.AskedSoFar().size(), asked + 1);
        const std::string said = prompts.AskedSoFar().back().text;
        EXPECT_NE(said.find("\"" + local.string() + "\""), std::string::npos) << said;
        EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
        // Nothing else was left in the folder (no temporary beside the name).
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(session.downloadDir),
                                std::filesystem::directory_iterator()),
                  1);
    }
}
