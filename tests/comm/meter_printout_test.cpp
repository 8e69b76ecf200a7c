/*
 * Runs the meter download routines against simulated meters and checks the files they write, the
 * prompts they raise and the commands they send. For the transfers the fixture replaces the
 * channel opener, so each port a routine opens is a fresh ScriptedPort that the current attach
 * callback connects to a simulator. Time and prompts are scripted too, which lets waits of many
 * seconds pass at once and keeps each message for inspection. A transfer test sets up its
 * simulator and attach before it calls a routine, then reads the results from session.downloadDir.
 * The plain tests feed text straight to the parsers and need no port.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_app.h"
#include "comm/analyser_port.h"
#include "comm/meter8310.h"
#include "comm/meter_printout.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/printout_sims.h"

namespace {
// Binary mode keeps the line ends as they were stored. A file that cannot be opened gives an empty
// string, so an empty result alone does not show that the file exists.
std::string ReadPrintoutFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The routines over scripted ports whose far end is set up by attach for each port opened.
class PrintoutTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.downloadDir = platform::MakeTempFolder("download_meters");
        // SetChannelOpener hands back the opener it replaces, and TearDown needs that one to undo
        // the change.
        previous = comm6150::SetChannelOpener([this](int, std::int32_t) {
            // Every opening overwrites port, so a test that looks at port->breaks sees only the
            // port opened last.
            port = new ScriptedPort(clock);
            if (attach)
                attach(*port);
            return std::unique_ptr<CAnalyserChannel>(new CLinkChannel(port));
        });
    }
    // The installed opener captures this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { comm6150::SetChannelOpener(previous); }
    // The newest prompt of any kind counts here, not just the newest message; with no prompt yet
    // the caption is empty.
    std::string Caption() const { return prompts.AskedSoFar().empty() ? "" : prompts.AskedSoFar().back().caption; }
    std::size_t Messages() const
    {
        // Progress windows and other prompts are left out, so comparing this count before and
        // after a call shows whether a routine told the user something.
        std::size_t n = 0;
        for (const auto& asked : prompts.AskedSoFar())
            n += asked.kind == platform::ScriptedPrompts::Kind::Message;
        return n;
    }

    // The order of these members matters: the scoped objects refer to the clock and the prompts
    // declared before them, and destruction runs in reverse, so each scope ends while its target
    // still exists.
    platform::ManualClock clock{1000};
    platform::ScopedClock pinned{clock};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    // The tests' callbacks capture their simulator by reference. Assigning a new simulator to the
    // same variable therefore resets the meter without setting attach again.
    std::function<void(ScriptedPort&)> attach;
    ScriptedPort* port = nullptr;
    C6150Session session;
    comm6150::ChannelOpener previous;
};
} // namespace

// ---- 6104

TEST(Meter6104Text, DirectoryEntriesNamesAndProgress)
{
    // The first two lines are dropped, then six characters and the carriage return are cut from
    // each entry. "001:    ABC, 12" keeps two of its four blanks and becomes "  ABC, 12", while
    // "002:  DEF,3" becomes "DEF,3".
    EXPECT_EQ(meters::DirectoryEntries("\r\n      DIRECTORY\r\n001:    ABC, 12\r\n002:  DEF,3\r\n"),
              (std::vector<std::string>{"  ABC, 12", "DEF,3"}));
    // A last piece without a line feed is a line of its own; short lines give empty entries.
    EXPECT_EQ(meters::DirectoryEntries("a\nb\n001:  X,1\r\nxy"), (std::vector<std::string>{"X,1", ""}));
    EXPECT_TRUE(meters::DirectoryEntries("").empty());
    EXPECT_EQ(meters::EntryName("   ABC, 1200, 01-01"), "ABC");

    // The expected count becomes known in two steps. The number after the last comma of the VALUES
    // line is taken first, here 400 even from "400x". The FORMAT line then turns it into a line
    // count: 400 / 4 + 9 = 109 for format 1, 400 / 3 + 9 = 142 for format 2 and 400 + 9 = 409 for
    // format 9. With no value seen, format 3 gives just the 9.
    struct Case {
        std::vector<std::string> lines;
        std::vector<long long> expected; // after each line
    } cases[] = {
        {{"HEADER", "  VALUES, 12, 400 ", "FORMAT 2", "1", "2"}, {0, 400, 142, 142, 142}},
        {{"X VALUES,400", "FORMAT    1"}, {400, 109}},
        {{"X VALUES, 400x", "FORMAT 9"}, {400, 409}},
        {{"VALUES, 400 "}, {0}}, // the word must follow the first character
        {{"FORMAT 3"}, {9}},
    };
    for (const Case& c : cases) {
        // One object per case, since what a line sets carries over to the lines after it.
        meters::LineProgress progress;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            progress.Line(c.lines[i]);
            EXPECT_EQ(progress.Expected(), c.expected[i]) << c.lines[i];
        }
    }
    meters::LineProgress progress;
    for (const char* line : {" VALUES, 400 ", "a", "b", "FORMAT 2", "c"})
        progress.Line(line);
    EXPECT_EQ(progress.Count(), 4); // lines after V was set, the FORMAT line included
}

TEST_F(PrintoutTransfer, Meter6104DirectoryOnTheSecondTryAndTaggedFiles)
{
    Meter6104Sim sim;
    // Two names are plain. "../X" and ".." would lead out of the download folder if used as file
    // names, and "A B" holds a blank, which also separates the names in fileList.
    sim.directory = {"001:  ABC, 1200", "002:  ../X, 10", "003:  DEF, 20", "004:  .., 5", "005:  A B, 5"};
    sim.files["ABC"] = {"HEAD", "X VALUES, 400 ", "FORMAT 2", "1.0"};
    sim.files["DEF"] = {"D1"};
    sim.directoryMisses = 1;
    attach = [&](ScriptedPort& p) { sim.Attach(p); };
    const std::string answer = meters::Connect6104(session);
    ASSERT_NE(answer.find("DIRECTORY"), std::string::npos);
    // One missed directory means two requests for it, yet both tries together put a single break
    // of 1000 on the port.
    EXPECT_EQ(std::count(sim.requests.begin(), sim.requests.end(), "D"), 2);
    EXPECT_EQ(port->breaks, std::vector<int>{1000});

    const auto entries = meters::DirectoryEntries(answer);
    ASSERT_EQ(entries.size(), 5u);
    const auto report = meters::Fetch6104Files(session, entries);
    // Each fetched name gets the ending .821 and a blank after it, the last one included. Refused
    // names are reported as they stand in the directory, without the ending.
    EXPECT_EQ(report.fileList, "ABC.821 DEF.821 ");
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"../X", "..", "A B"}));
    // Only the plain names were asked for.
    std::vector<std::string> asked;
    // The simulator logs every request, the directory and monitor ones too, so only those starting
    // with "SF" are picked out.
    for (const std::string& request : sim.requests)
        if (request.rfind("SF", 0) == 0)
            asked.push_back(request);
    EXPECT_EQ(asked, (std::vector<std::string>{"SFABC", "SFDEF"}));
    // Each line is stored with one line feed, and the blank at the end of the VALUES line
    // survives.
    EXPECT_EQ(ReadPrintoutFile(session.downloadDir / "ABC.821"), "HEAD\nX VALUES, 400 \nFORMAT 2\n1.0\n");
    EXPECT_EQ(ReadPrintoutFile(session.downloadDir / "DEF.821"), "D1\n");
    EXPECT_EQ(sim.requests.back(), "monitor");
    ASSERT_FALSE(prompts.Progresses().empty());
    EXPECT_TRUE(prompts.Progresses().back().transfer);
    // The text is set even for a name that is then refused, so the last entry shows here although
    // it was not fetched.
    EXPECT_EQ(prompts.Progresses().back().texts.back(), "Now transferring: A B");
    // 142 comes from the 400 and FORMAT 2 in ABC. DEF has neither line, so the bound stays as ABC
    // left it.
    EXPECT_EQ(prompts.Progresses().back().upper, 142);
    EXPECT_NE(prompts.AskedSoFar().back().text.find("../X"), std::string::npos);
}

TEST_F(PrintoutTransfer, Meter6104Failures)
{
    Meter6104Sim sim;
    sim.monitor = false;
    attach = [&](ScriptedPort& p) { sim.Attach(p); };
    // Failure comes back as the text "FAIL" in the same string that otherwise holds the directory.
    EXPECT_EQ(meters::Connect6104(session), "FAIL");
    EXPECT_EQ(prompts.AskedSoFar().back().text, "Unable to contact the 6104 MONITOR.");

    // No directory after two tries: FAIL without a message.
    sim = Meter6104Sim();
    sim.directoryMisses = 2;
    const std::size_t asked = Messages();
    EXPECT_EQ(meters::Connect6104(session), "FAIL");
    EXPECT_EQ(Messages(), asked);

    // A file that cannot be made on this computer is named and left out of the list to convert.
    sim = Meter6104Sim();
    sim.directory = {"001:  ABC, 10", "002:  DEF, 10"};
    sim.files["ABC"] = {"A1"};
    sim.files["DEF"] = {"D1"};
    // A folder that already has the file's name keeps the file from being created.
    std::filesystem::create_directory(session.downloadDir / "ABC.821");
    // Connect6104 is the inner call and so runs first; the fetch then works on the session it has
    // connected.
    const auto report =
        meters::Fetch6104Files(session, meters::DirectoryEntries(meters::Connect6104(session)));
    EXPECT_EQ(report.fileList, "DEF.821 ");
    EXPECT_NE(prompts.AskedSoFar().back().text.find("ABC.821"), std::string::npos);

    // A file that never ends is cut off, and the part read is neither kept nor listed as fetched.
    sim = Meter6104Sim();
    sim.directory = {"001:  ABC, 10", "002:  DEF, 10"};
    // Long enough to reach the limit on lines per file. DEF comes after it to show that the cut
    // does not end the whole transfer.
    sim.files["ABC"] = std::vector<std::string>(1000001, "1");
    sim.files["DEF"] = {"D1"};
    // The folder from the step before must go, or ABC would fail at creation and never reach the
    // line limit.
    std::filesystem::remove(session.downloadDir / "ABC.821");
    const auto cut = meters::Fetch6104Files(session, meters::DirectoryEntries(meters::Connect6104(session)));
    EXPECT_EQ(cut.fileList, "DEF.821 ");
    // A file cut off is listed with its ending, unlike a name refused before the fetch.
    EXPECT_EQ(cut.skipped, std::vector<std::string>{"ABC.821"});
    EXPECT_FALSE(std::filesystem::exists(session.downloadDir / "ABC.821"));
    EXPECT_EQ(ReadPrintoutFile(session.downloadDir / "DEF.821"), "D1\n");
}

// ---- 6117 and 6119

TEST(MeterRecords, SummariesAndTaggedRecords)
{
    // A level is lined up with two blanks for each character it lacks: "100.5" gets two, "85.5"
    // four and "855" six. The record number follows the same rule, so 3 gets two blanks and 12
    // none. A tail ending in a blank is compared with the start of the summary, any other with its
    // end.
    struct Case {
        int k;
        std::string level;
        std::string tail;
    } cases[] = {{12, "85.5", "12  "}, {3, "85.5", "  3  "}, {1, "855", "      855 dB"}, {1, "85.5", "    85.5 dB"},
                 {1, "100.5", "  100.5 dB"}};
    for (const Case& c : cases) {
        const std::string summary = meters::RecordSummary(c.k, MeterPrinterSim::RecordLine(6117, c.k, c.level) + "\n");
        if (c.tail.back() == ' ')
            EXPECT_EQ(summary.substr(0, c.tail.size()), c.tail);
        else
            EXPECT_EQ(summary.substr(summary.size() - c.tail.size()), c.tail);
    }
    // This record has no line feed, as the last one of a printout may not, and the summary must
    // not depend on it.
    EXPECT_EQ(meters::RecordSummary(3, MeterPrinterSim::RecordLine(6117, 3, "85.5")),
              "  3  2026-01-03  10:20:03  00:10:00    85.5 dB");

    std::string text;
    for (int n = 1; n <= 5; ++n)
        text += MeterPrinterSim::RecordLine(6117, n, "80.0") + "\n";
    // A short line naming the model is a record too, its missing columns empty; a 6119 line is not a
    // 6117 record.
    text += "6117 short line\t81.5\n" + MeterPrinterSim::RecordLine(6119, 6, "1") + "\n";
    const auto records = meters::PrintoutRecords(text, 6117);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[5].line, "6117 short line\t81.5\n");
    // The number is the record's place in the text, since the short line carries none of its own.
    EXPECT_EQ(records[5].summary.substr(0, 5), "  6  ");
    EXPECT_EQ(records[5].summary.substr(records[5].summary.size() - 9), "  81.5 dB");
    // The selection counts from 0 and the tags from 1, so choosing 1 and 4 gives the records
    // tagged 2 and 5.
    EXPECT_EQ(meters::TaggedRecords(records, {1, 4}),
              "2\t" + MeterPrinterSim::RecordLine(6117, 2, "80.0") + "\n5\t" + MeterPrinterSim::RecordLine(6117, 5, "80.0") +
                  "\n");
}

TEST_F(PrintoutTransfer, PrintoutIsStoredAfterStoppingTheMeasurement)
{
    for (int model : {6117, 6119}) {
        // The simulator lives for one pass only, so attach has to be set again in each pass before
        // a port is opened.
        MeterPrinterSim sim;
        sim.model = model;
        sim.records = {MeterPrinterSim::RecordLine(model, 1, "80.1"), MeterPrinterSim::RecordLine(model, 2, "90.2")};
        // The first "Print all" finds the meter still measuring. That is why the commands below
        // hold a second "Stop" and "Print all" before the final "off".
        sim.measuringPrints = 1;
        attach = [&](ScriptedPort& p) { sim.Attach(p); };
        const auto path = session.downloadDir / (model == 6117 ? "6117.OVL" : "6119.D19");
        ASSERT_EQ(meters::FetchRecords(session, model, path), 1);
        EXPECT_EQ(sim.received,
                  (std::vector<std::string>{"testmode", "Stop", "Print all", "Stop", "Print all", "off"}));
        const std::string text = ReadPrintoutFile(path);
        EXPECT_EQ(text, sim.records[0] + "\n" + sim.records[1]);
        EXPECT_EQ(meters::PrintoutRecords(text, model).size(), 2u);
    }
}

TEST_F(PrintoutTransfer, PrintoutFailures)
{
    MeterPrinterSim sim;
    attach = [&](ScriptedPort& p) { sim.Attach(p); };
    const auto path = session.downloadDir / "6117.OVL";

    // One silent "testmode": a second try after 10 s.
    sim.silentTestmodes = 1;
    std::uint32_t start = clock.TickCount();
    EXPECT_EQ(meters::FetchRecords(session, 6117, path), 1);
    // The waits run on the manual clock, so these 12 seconds take no real time.
    EXPECT_GE(clock.TickCount() - start, 12000u);

    // Two: the prompt failure.
    sim = MeterPrinterSim();
    sim.silentTestmodes = 2;
    EXPECT_EQ(meters::FetchRecords(session, 6117, path), 0);
    EXPECT_EQ(Caption(), "Communication Error - Prompt not received");

    // A meter that keeps measuring after "Stop": message 659 for the 6119.
    sim = MeterPrinterSim();
    sim.measuringPrints = 1;
    sim.stopAnswers = 1;
    sim.received.clear();
    // The simulator's model is not set in this step or the next, yet the messages name 6119 and
    // 6117: the name comes from the argument.
    EXPECT_EQ(meters::FetchRecords(session, 6119, session.downloadDir / "6119.D19"), 0);
    EXPECT_EQ(prompts.AskedSoFar().back().text, "No Data in 6119");

    // A meter that answers every print with the stop error is given up.
    sim = MeterPrinterSim();
    // Far more refusals than the routine sits through, so the call returns through its own limit
    // on tries.
    sim.measuringPrints = 1000;
    EXPECT_EQ(meters::FetchRecords(session, 6117, path), 0);
    EXPECT_EQ(prompts.AskedSoFar().back().text, "No Data in 6117");

    // A printout file that cannot be made is said, and the meter is not woken.
    sim = MeterPrinterSim();
    // The folder "gone" is never created, so the file cannot be opened. The empty command list
    // shows that the file is made before anything is sent.
    EXPECT_EQ(meters::FetchRecords(session, 6117, session.downloadDir / "gone" / "6117.OVL"), 0);
    EXPECT_EQ(Caption(), "Communication Error - Coud not create temporary file");
    EXPECT_TRUE(sim.received.empty());
}

// ---- 8310

TEST(Meter8310Dump, PairsOfDigits)
{
    // Pairs are cut at fixed places from the start of the line: "0a1B2C" is read as 0a, 1B, 2C,
    // and dropping the first pair does not shift the others.
    struct Case {
        std::string line;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"00FF7A", {0x00, 0xFF, 0x7A}},
                 {"0a1B2C", {0x1B, 0x2C}},    // a lower-case pair is skipped, the pairing stays even
                 {"1 2B", {0x2B}},            // so is one with a blank
                 {"12A", {0x12, 0x0A}},       // a lone last digit is one byte
                 {"12G", {0x12}},
                 {"", {}}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> dump;
        meter8310::ScanDumpLine(c.line, dump);
        EXPECT_EQ(dump, c.bytes) << c.line;
    }
    // One place is free and the line holds two bytes, so 02 goes in and 03 is dropped; the dump
    // never grows past kBufferSize.
    std::vector<std::uint8_t> full(meter8310::kBufferSize - 1, 1);
    meter8310::ScanDumpLine("0203", full);
    EXPECT_EQ(full.size(), meter8310::kBufferSize);
}

namespace {
// Builds memory bytes followed by their sum modulo 256, so Dump(19984) is 19985 bytes long. A
// sumDelta other than 0 spoils the checksum and leaves the length right.
std::vector<std::uint8_t> Dump(std::size_t memory, int sumDelta = 0)
{
    std::vector<std::uint8_t> bytes(memory);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < memory; ++i) {
        // The product wraps at 256, so byte 20 is 260 - 256 = 4. As 13 is odd, every byte value
        // turns up, zero and the line ends included, which shows that the dump is stored as
        // binary.
        bytes[i] = static_cast<std::uint8_t>(i * 13);
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    }
    bytes.push_back(static_cast<std::uint8_t>(sum + sumDelta));
    return bytes;
}
} // namespace

TEST_F(PrintoutTransfer, Meter8310DumpIsCheckedAndStored)
{
    const auto path = session.downloadDir / "8310.DSE";
    // One byte too few, too many bytes and a wrong sum all leave "FAIL" in the file, but only the
    // wrong sum raises a message. A meter that never greets leaves "NO DATA". For a good dump the
    // file field is not used.
    struct Case {
        std::vector<std::uint8_t> dump;
        bool greet;
        bool ok;
        std::string file, caption;
    } cases[] = {
        {Dump(19984), true, true, "", ""},
        {Dump(19983), true, false, "FAIL\n", ""},
        {Dump(19984, 1), true, false, "FAIL\n", "Communication Error - Checksum Error"},
        {Dump(25000), true, false, "FAIL\n", ""},
        {{}, false, false, "NO DATA", "Communication Error - Could not read answer from instrument"},
    };
    for (const Case& c : cases) {
        const std::size_t asked = Messages();
        attach = [&](ScriptedPort& p) { Attach8310Dump(p, DumpLines(c.dump), c.greet); };
        EXPECT_EQ(meter8310::Download8310(session, path), c.ok) << c.dump.size();
        // A good dump is stored whole, with its checksum byte at the end.
        const std::string text = ReadPrintoutFile(path);
        if (c.ok)
            EXPECT_EQ(text, std::string(c.dump.begin(), c.dump.end()));
        else
            EXPECT_EQ(text, c.file) << c.dump.size();
        if (c.caption.empty())
            EXPECT_EQ(Messages(), asked) << c.dump.size();
        else
            EXPECT_EQ(Caption(), c.caption);
    }
    // The last case is the meter that does not greet, so these two breaks belong to that one run.
    EXPECT_EQ(port->breaks, std::vector<int>({300, 300}));
    EXPECT_TRUE(std::filesystem::exists(session.downloadDir / "8310.log"));

    // A log that cannot be kept (a link has its name) is said once the dump is in; the dump is stored.
    const auto log = session.downloadDir / "8310.log";
    // The log of the earlier runs must be removed first, because a link cannot be created over an
    // existing name.
    std::filesystem::remove(log);
    std::filesystem::create_symlink(session.downloadDir / "elsewhere", log);
    const std::size_t asked = Messages();
    const std::vector<std::uint8_t> dump = Dump(19984);
    attach = [&](ScriptedPort& p) { Attach8310Dump(p, DumpLines(dump), true); };
    EXPECT_TRUE(meter8310::Download8310(session, path));
    EXPECT_EQ(ReadPrintoutFile(path), std::string(dump.begin(), dump.end()));
    EXPECT_TRUE(std::filesystem::is_symlink(log));
    // The link points at a file that does not exist. Writing through it would have created that
    // file, so its absence shows that the link was not followed.
    EXPECT_FALSE(std::filesystem::exists(session.downloadDir / "elsewhere"));
    ASSERT_EQ(Messages(), asked + 1);
    EXPECT_NE(prompts.AskedSoFar().back().text.find("8310.log"), std::string::npos)
        << prompts.AskedSoFar().back().text;
}
