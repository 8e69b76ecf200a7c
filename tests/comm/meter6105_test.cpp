/*
 * Checks how 6105 listings are turned into text, first converter by converter and then through
 * whole downloads. The text tests pass literal meter lines to the converters and compare what is
 * written. The transfer tests call the download routines over a ScriptedPort, whose far end is
 * normally Meter6105Sim; the listing it sends is converted into a result file, which the test
 * reads back. The simulator keeps the commands it received and the scripted prompts keep the
 * messages shown. The whole exchange runs inside the download call, so the simulator has to be set
 * up before it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_app.h"
#include "app/utilities.h"
#include "comm/analyser_port.h"
#include "comm/dial_status.h"
#include "comm/meter6105.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "tests/comm/sim/meter6105_sim.h"

using namespace meter6105;

namespace {
// Reads in binary mode so that line ends are compared exactly as written. A file that cannot be
// opened also gives an empty string, so comparing with "" does not prove that the file exists.
std::string Read6105File(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(Meter6105Text, DatesInTheMeterLanguages)
{
    // The result is year, month and day joined, with month and day padded to two digits. A month
    // name that is not recognised counts as March: "12 Xyz 2004" gives 2004, 03, 12. Missing parts
    // count as 0, so an empty text gives 0, 03, 00, which is "00300". Negative numbers pass
    // through unchecked, as in -999, 01, -5.
    struct Case {
        const char* text;
        const char* date;
    } cases[] = {{"05 Gen 2001", "20010105"},     {"\"05 Ene 2001\"", "20010105"}, {"31 Dez 1999", "19991231"},
                 {"01 M\xDFr 2003", "20030301"}, {"12 Xyz 2004", "20040312"},     {"", "00300"},
                 {"7", "00307"},                  {"-5 Jan -999", "-99901-5"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatDate6105(c.text), c.date) << c.text;
}

TEST(Meter6105Text, CsvFieldsQuotesAndLines)
{
    // Fields are numbered from 1, and a number past the end gives the last field, as field 7 of
    // three gives "C". In a line separated by tabs the comma is a decimal sign, so "2,5" comes
    // back as "2.5". A line that starts with a comma comes back whole.
    struct Case {
        const char* line;
        int n;
        const char* field;
    } cases[] = {{"\"A\",\"B\",\"C\"\r", 1, "A"}, {"\"A\",\"B\",\"C\"\r", 3, "C"}, {"\"A\",\"B\",\"C\"", 7, "C"},
                 {"1,5\t2,5\t3", 2, "2.5"},        {",X,Y", 2, ",X,Y"},                  {"\"0.1\",s", 1, "0.1"},
                 {"", 2, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(GetCsvField(c.line, c.n), c.field) << c.line << " " << c.n;

    EXPECT_EQ(StripQuotes("\"12:00:00\"\r\n"), "12:00:00");
    EXPECT_EQ(StripQuotes("\"\""), "");
    std::string out;
    // The blanks before the value are dropped, and the pair ends in a bare line feed.
    WriteKeyValue("MAX_P", "   93.1", out);
    EXPECT_EQ(out, "MAX_P,93.1\n");

    // NextLine takes the line it returns off the front of the text. Once nothing is left it
    // returns 26 '>' characters rather than an empty string, so a caller can tell the end of the
    // text from a blank line.
    std::string text = "one\ntwo";
    EXPECT_EQ(NextLine(text), "one");
    EXPECT_EQ(NextLine(text), "two");
    EXPECT_EQ(NextLine(text), std::string(26, '>'));
}

TEST(Meter6105Text, LoggedSampleLines)
{
    // An accepted sample always gets five commas: time, three levels, pause mark and overload
    // marks, with absent ones left empty. Each of the marks O, S and 0xFC becomes an O in the last
    // column. Without a time the line must still begin with a blank, so "45,6 O" is refused. "abc"
    // is accepted but writes nothing.
    struct Case {
        const char* line;
        bool ok;
        const char* out;
    } cases[] = {
        {" 10:20:30   45,6  50,1  60,2 P\r", true, "10:20:30, 45.6, 50.1, 60.2,P,\n"},
        {" 10:20:30   45.6  50.1\r", true, "10:20:30, 45.6, 50.1,,,\n"},
        {" 10:20:30   45 6   50,1", false, ""},
        {" 10:2", false, ""},
        {" 45,6 OS\xFC", true, "0.0, 45.6,,,,OOO\n"},
        {"45,6 O", false, ""},
        {"abc", true, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        // A fresh counter for each case is what makes the untimed sample come out as 0.0.
        int counter = 0;
        EXPECT_EQ(ConvertLoggedLine(c.line, out, counter), c.ok) << c.line;
        // The text is compared only for accepted lines; what a refused line leaves in it is not
        // laid down here.
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.line;
        }
    }
    // Untimed samples are numbered in tenths: 0.0 … 0.9, 1.0, and on to 12.3.
    std::string out;
    int counter = 0;
    // Eleven samples take the counter from 0 to 10, which crosses the step from 0.9 to 1.0.
    for (int i = 0; i < 11; ++i)
        ConvertLoggedLine(" 45,6", out, counter);
    EXPECT_EQ(out.substr(0, 4), "0.0,");
    EXPECT_NE(out.find("\n0.9,"), std::string::npos);
    // The search starts at the character before the final line feed, so it finds the one that ends
    // the previous line, and the text after it is the last sample.
    EXPECT_EQ(out.substr(out.rfind("\n", out.size() - 2) + 1, 4), "1.0,");
    counter = 123;
    out.clear();
    ConvertLoggedLine(" 45,6", out, counter);
    EXPECT_EQ(out.substr(0, 5), "12.3,");
}

namespace {
// The lines of a logged listing up to its parameter line.
std::vector<std::string> LoggedHead(const std::string& startLine, const std::string& rateLine,
                                    const std::string& paramLine)
{
    return {"6105 LOGGED RESULTS\r", startLine + "\r", "--\r", rateLine + "\r", "\"FAST\"\r", "FILTER:A-WEIGH,PEAK:C\r",
            "\"30-100dB\"\r", "--\r", paramLine + "\r", "--\r"};
}

// Feeds the lines to one LoggedListing and returns all the text it wrote. The caller keeps the
// listing, so the rate and range gathered from the header can be asked for afterwards. A refused
// line is reported without stopping the loop.
std::string Listing(const std::vector<std::string>& lines, LoggedListing& listing)
{
    std::string out;
    for (const std::string& line : lines)
        EXPECT_TRUE(listing.Line(line, out)) << line;
    return out;
}
} // namespace

TEST(Meter6105Text, LoggedHeaderSteps)
{
    LoggedListing listing(130048, 5400, true);
    EXPECT_EQ(Listing(LoggedHead("\"05 Jan 2001\", 10:20:30", "\"1\",\"s\"",
                                 "\"TIME\",\"LAeq\",\"LAFmax\",\"LAFmin\""),
                      listing),
              "START_DATE,20010105\nSTART_TIME,10:20:30\nINS_RATE,1\nINS_DETECT,FAST\nINS_FILTER,A-WEIGH\n"
              "INS_PEAK_F,C\nINS_RANGE,30-100dB\nPARAM1,LAeq\nPARAM2,LAFmax\nPARAM3,LAFmin\n");
    // The expected number of samples is the memory at two bytes per parameter, less the free time
    // in samples, plus 10. With three parameters at 1 s that is 21674 - 5400 + 10 = 16284.
    EXPECT_EQ(listing.RangeEnd(), 130048 / 6 - 5400 + 10);

    // The range never ends below 10. In the modem case 5400 s at 0.1 s are 54000 samples, more
    // than the 21674 that the memory holds with three parameters, so the negative difference is
    // not used. Rate() still reports the 0 that was read, over the cable and over the modem alike.
    struct Case {
        std::string start, rate, param;
        bool cable;
        double r;
        long long rangeEnd;
        std::string has, hasNot;
    } cases[] = {
        // A start line of exactly 16 characters (its carriage return included) has no time.
        {"\"05 Jan 2001\" x", "\"0.1", "\"LAeq,Pause\"", true, 0.1, 10, "PARAM3,\n", "START_TIME"},
        {"\"05 Jan 2001\" xy", "\"2\"", "1234567890", true, 2, 130048 / 2 - 2700 + 10, "PARAM1,2345678\nPARAM2,\nPARAM3,\n",
         "PARAM1,\"LAeq"},
        // A rate of 0 over a cable: nothing expected, the range is 0 to 10; a modem takes 0.1 s.
        {"\"05 Jan 2001\"", "\"0\"", "12345678901", true, 0, 10, "PARAM2,\n", "START_TIME"},
        {"\"05 Jan 2001\"", "\"0\"", "\"T\",\"A\",\"B\",\"C\"", false, 0, 10, "PARAM3,C\n", "START_TIME"},
    };
    for (const Case& c : cases) {
        LoggedListing l(130048, 5400, c.cable);
        const std::string out = Listing(LoggedHead(c.start, c.rate, c.param), l);
        EXPECT_DOUBLE_EQ(l.Rate(), c.r) << c.rate;
        EXPECT_EQ(l.RangeEnd(), c.rangeEnd) << c.rate << " " << c.param;
        EXPECT_NE(out.find(c.has), std::string::npos) << out;
        EXPECT_EQ(out.find(c.hasNot), std::string::npos) << out;
    }

    // The memory and free time of the meter's answers.
    EXPECT_EQ(MemoryBytes("6105\r\nVERSION 3\r\nLOGGING MEMORY: 128\r\n"), 127 * 1024);
    // The figure 128 counts as 127 * 1024 = 130048 bytes, the memory size used in the header
    // tests. It is found only in its place after the preceding lines of the answer; as the first
    // line it gives 0.
    EXPECT_EQ(MemoryBytes("LOGGING MEMORY: 128\r\n"), 0);
    // 001:30 is one hour and thirty minutes, that is 90 * 60 = 5400 seconds.
    EXPECT_EQ(FreeSeconds("\nFREE LOG (HHH:MM): 001:30\r\n"), 5400);
}

namespace {
// An overall listing of two records in the meter's layout.
std::vector<std::string> OverallListing()
{
    std::vector<std::string> lines = {"Print all", "OVERALL RESULTS", "----------"};
    for (int record : {1, 2}) {
        // Thirteen lines follow the opening rule and are read by position, down to "Min Level".
        // The lines after them are level lines, recognised by their names, and "Xyz" is there as
        // one that has no key.
        lines.insert(lines.end(),
                     {"----------", "FAST     Range: \"30-100dB\"", "Filter: A-WEIGHT  Peak: C", "x",
                      "Record no:  0" + std::to_string(record), "x", "05 Gen 2001  Start: \"10:20:30\"",
                      "Elapsed:  \"01:00:00.0\"", "Pauses: \"   2\"", "Overload:  0.5 %  x", "x",
                      "Max Peak        120.1", "Max Level       101.2", "Min Level        30.3",
                      "Leq             75.4", "LEXd     08:00  80.5", "Xyz             99.9"});
        // Together with the rule that opens the next block, this puts two rules in a row before
        // each record. The last record has no closing rule and is ended by the prompt.
        if (record == 1)
            lines.push_back("----------");
    }
    lines.push_back("> ");
    return lines;
}
} // namespace

TEST(Meter6105Text, OverallRecords)
{
    std::string text;
    for (const std::string& line : OverallListing())
        text += line + "\n";
    std::string out;
    ConvertOverallResults(out, text);
    // The detector and overload values keep their trailing blanks, because they are cut as fixed
    // columns. One LEXd line gives two entries, the level as LEPD and its time as TE.
    const std::string record = "INS_RANGE,30-100dB\nINS_DETECT,FAST    \nINS_PEAK_F,C\nINS_FILTER,A-WEIGHT\n"
                               "RECORD,0%\nSTART_DATE,20010105\nSTART_TIME,10:20:30\nELAP_TIME,01:00:00.0\n"
                               "PAUSES,2\nOVERLD_PCT,0.5 %  \nMAX_P,120.1\nMAX_L,101.2\nMIN_L,30.3\n"
                               "LEQ,75.4\nLEPD,80.5\nTE,08:00\n";
    std::string first = record, second = record;
    // Only the first '%' is replaced, the one in the RECORD line. The second belongs to the
    // overload value and has to stay.
    first.replace(first.find('%'), 1, "1");
    second.replace(second.find('%'), 1, "2");
    EXPECT_EQ(out, first + ">\n" + second + "[EOF]\n");

    // A prompt before any rule line writes nothing; short lines are read as far as they go.
    out.clear();
    ConvertOverallResults(out, "x\n> \n----\n");
    EXPECT_EQ(out, "");
    out.clear();
    ConvertOverallResults(out, "----\n----\na\n");
    EXPECT_EQ(out.substr(0, 12), "INS_RANGE,a\n");
}

TEST(Meter6105Text, OverallLevelLinesByTheirFirstFourCharacters)
{
    // A record's 13 lines, then one level line; its first four characters are compared exactly.
    std::string head = "----\n----\n";
    for (int i = 0; i < 13; ++i)
        head += "x\n";
    // In these lines the value starts at index 16, and the time of the LEPd and LEXd lines at
    // index 9. Several names share a key: SEL, IEL, LAE, LCE and LLE are all written as SEL.
    const struct {
        const char* line;
        const char* written;
    } cases[] = {
        {"Lim             1.1", "LIM,1.1\n"},
        {"LIm             1.2", "LIM,1.2\n"},
        {"LIM             1.3", "LIM,1.3\n"},
        {"Leq             2.0", "LEQ,2.0\n"},
        {"SEL             3.1", "SEL,3.1\n"},
        {"IEL             3.2", "SEL,3.2\n"},
        {"LAE             3.3", "SEL,3.3\n"},
        {"LCE             3.4", "SEL,3.4\n"},
        {"LLE             3.5", "SEL,3.5\n"},
        {"L1              4.1", "L1,4.1\n"},
        {"L5              4.2", "L5,4.2\n"},
        {"L10             4.3", "L10,4.3\n"},
        {"L50             4.4", "L50,4.4\n"},
        {"L90             4.5", "L90,4.5\n"},
        {"L95             4.6", "L95,4.6\n"},
        {"L99             4.7", "L99,4.7\n"},
        {"LTm3            5.1", "LTM3,5.1\n"},
        {"LTm5            5.2", "LTM5,5.2\n"},
        {"Lav4            6.1", "LAV4,6.1\n"},
        {"Lav5            6.2", "LAV5,6.2\n"},
        {"LEPd     08:00  7.1", "LEPD,7.1\nTE,08:00\n"},
        {"LEXd     01:30  7.2", "LEPD,7.2\nTE,01:30\n"},
        // No key: another fourth character, another letter case, a line shorter than four.
        {"Leqx            9.9", ""},
        {"LEQ             9.9", ""},
        {"lim             9.9", ""},
        {"L1 ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        ConvertOverallResults(out, head + c.line + "\n> \n");
        // "MIN_L," is written from the last of the 13 positional lines, and its value is empty
        // because "x" is too short to hold one. Whatever follows these 7 characters comes from the
        // level line under test and the end mark.
        const std::size_t levels = out.find("MIN_L,\n");
        ASSERT_NE(levels, std::string::npos) << c.line;
        EXPECT_EQ(out.substr(levels + 7), std::string(c.written) + "[EOF]\n") << c.line;
    }
}

namespace {
// Runs the real download routines against the simulated meter, with time and message boxes under
// the test's control. Members are destroyed in reverse order, so the session goes before the
// simulator, the prompts and the clock that its channel may still use. Keep that order when adding
// members.
class Meter6105Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetMainApp().WriteProfileString("ASK6105", nullptr, nullptr, true, false);
        session.downloadDir = platform::MakeTempFolder("download6105");
        // The opener is called whenever a channel is opened, so each connection gets a new port
        // attached to the simulator as it then stands. The port pointer follows the latest one and
        // does not own it.
        previous = comm6150::SetChannelOpener([this](int, std::int32_t) {
            port = new ScriptedPort(clock);
            sim.Attach(*port);
            return std::unique_ptr<CAnalyserChannel>(new CLinkChannel(port));
        });
        sim.logged = LoggedHead("\"05 Jan 2001\", 10:20:30", "\"1\",\"s\"", "\"TIME\",\"LAeq\",\"LAFmax\",\"LAFmin\"");
        // LoggedHead ends its lines with a carriage return for the direct tests, whereas the
        // simulator's lines are given without one.
        for (auto& line : sim.logged)
            line.pop_back();
        sim.logged.insert(sim.logged.end(), {" 10:20:30   45,6  50,1  60,2 P", " 10:20:31   45,7  50,2  60,3"});
        sim.overall = OverallListing();
        // The simulator sends the closing prompt itself, unless endWithPrompt is cleared, so the
        // listing must not bring its own.
        sim.overall.pop_back();
    }
    // The opener holds a pointer to this fixture, so leaving it installed would let a later test
    // call into a destroyed object.
    void TearDown() override { comm6150::SetChannelOpener(previous); }
    // The list of messages grows for the whole test, so after a download that showed nothing this
    // is still the caption of an earlier failure.
    std::string Caption() const { return prompts.AskedSoFar().empty() ? "" : prompts.AskedSoFar().back().caption; }

    platform::ManualClock clock{1000};
    platform::ScopedClock pinned{clock};
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scripted{prompts};
    Meter6105Sim sim;
    ScriptedPort* port = nullptr;
    C6150Session session;
    comm6150::ChannelOpener previous;
    std::filesystem::path logged() const { return session.downloadDir / "6105.L_R"; }
};
} // namespace

TEST_F(Meter6105Transfer, LoggedResultsOverACable)
{
    ASSERT_EQ(Download6105(session, "PRINT L_R", logged()), 1);
    EXPECT_EQ(Read6105File(logged()),
              "START_DATE,20010105\nSTART_TIME,10:20:30\nINS_RATE,1\nINS_DETECT,FAST\nINS_FILTER,A-WEIGH\n"
              "INS_PEAK_F,C\nINS_RANGE,30-100dB\nPARAM1,LAeq\nPARAM2,LAFmax\nPARAM3,LAFmin\n"
              "10:20:30, 45.6, 50.1, 60.2,P,\n10:20:31, 45.7, 50.2, 60.3,,\n");
    // The argument "PRINT L_R" only selects the listing; the meter is sent "Print L_R". VER and
    // FREE come before it because their answers give the memory size and free time from which the
    // progress range is worked out. "off" closes a session over the cable.
    EXPECT_EQ(sim.received, (std::vector<std::string>{"", "PAUSE", "autolog off", "Ha x", "Format L_R SP SH",
                                                      "Format O_R SH", "VER", "FREE", "Print L_R", "off"}));
    ASSERT_EQ(prompts.Progresses().size(), 1u);
    EXPECT_TRUE(prompts.Progresses()[0].transfer);
    EXPECT_EQ(prompts.Progresses()[0].texts.front(), "Getting data - Please wait...");
    EXPECT_EQ(prompts.Progresses()[0].upper, 130048 / 6 - 5400 + 10);
    EXPECT_EQ(CheckResultFile(logged(), false), ResultCheck::Good);
}

TEST_F(Meter6105Transfer, OverallResultsOverACable)
{
    const auto all = session.downloadDir / "6105.ALL";
    ASSERT_EQ(Download6105(session, "PRINT ALL", all), 1);
    const std::string text = Read6105File(all);
    EXPECT_EQ(text.substr(0, 19), "INS_RANGE,30-100dB\n");
    EXPECT_NE(text.find(">\nINS_RANGE"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "[EOF]\n");

    // Four pieces or fewer: "NO DATA", and still a result.
    sim.overall = {"x", "y"};
    ASSERT_EQ(Download6105(session, "PRINT ALL", all), 1);
    EXPECT_EQ(Read6105File(all), "NO DATA\n");
    EXPECT_EQ(CheckResultFile(all, true), ResultCheck::NoData);
}

TEST_F(Meter6105Transfer, Failures)
{
    // Silence: the prompt failure, nothing written.
    sim.silent = true;
    EXPECT_EQ(Download6105(session, "PRINT L_R", logged()), 0);
    EXPECT_EQ(Caption(), "Communication Error - Prompt not received");
    EXPECT_FALSE(std::filesystem::exists(logged()));

    // A listing not ended by the prompt leaves "FAIL".
    sim = Meter6105Sim();
    sim.logged = {"6105"};
    sim.endWithPrompt = false;
    EXPECT_EQ(Download6105(session, "PRINT L_R", logged()), 0);
    EXPECT_EQ(Read6105File(logged()), "FAIL");
    EXPECT_EQ(CheckResultFile(logged(), false), ResultCheck::Fail);

    // An "ERROR" line: what was written, then "NO DATA", and message 674.
    sim = Meter6105Sim();
    // The date line is converted before the error arrives, which is why START_DATE stands ahead of
    // "NO DATA".
    sim.logged = {"6105", "\"05 Jan 2001\"", "ERROR - NO LOGGED DATA"};
    EXPECT_EQ(Download6105(session, "PRINT L_R", logged()), 0);
    EXPECT_EQ(Read6105File(logged()), "START_DATE,20010105\nNO DATA\n");
    EXPECT_EQ(prompts.AskedSoFar().back().text, "No data in 6105");
    EXPECT_EQ(sim.received.back(), "off");

    // A sample line of the wrong shape: "FAIL" and the standard error box.
    sim = Meter6105Sim();
    // The first ten lines fill the header positions with as little as it accepts, so the eleventh
    // is the first one read as a sample, and it is the one that fails.
    sim.logged = {"6105", "d", "", "", "", "", "", "", "12345678901", "", " 10:20:30 bad"};
    EXPECT_EQ(Download6105(session, "PRINT L_R", logged()), 0);
    EXPECT_EQ(Read6105File(logged()), "FAIL");
    EXPECT_EQ(Caption(), "Communication Error");

    // A result file that cannot be made: the standard text under "Coud not create temporary file".
    sim = Meter6105Sim();
    EXPECT_EQ(Download6105(session, "PRINT L_R", session.downloadDir / "gone" / "6105.L_R"), 0);
    EXPECT_EQ(Caption(), "Communication Error - Coud not create temporary file");
    EXPECT_EQ(prompts.AskedSoFar().back().text, LoadResourceString(718));

    // A command naming neither listing as written: an empty file and 1.
    for (const char* command : {"HELLO", "print l_r", "Print all"}) {
        sim = Meter6105Sim();
        EXPECT_EQ(Download6105(session, command, logged()), 1) << command;
        EXPECT_EQ(Read6105File(logged()), "") << command;
    }
}

TEST_F(Meter6105Transfer, ChatteringMeterIsQuietenedFirst)
{
    // A quiet meter is first sent an empty line, as in the cable test; pending noise puts "^C"
    // ahead of it.
    sim.chatter = 450;
    ASSERT_EQ(Download6105(session, "PRINT L_R", logged()), 1);
    EXPECT_EQ(sim.received.front(), "^C");
}

TEST_F(Meter6105Transfer, AChatteringMeterWhoseLineIsGoneEndsTheQuietening)
{
    // Noise, then the line hangs up: the quietening stops there and the prompt is not received.
    comm6150::SetChannelOpener([this](int, std::int32_t) {
        port = new ScriptedPort(clock);
        port->hangUpWhenDrained = true;
        port->Arrive(std::string(450, '#'));
        return std::unique_ptr<CAnalyserChannel>(new CLinkChannel(port));
    });
    const std::uint32_t start = clock.TickCount();
    EXPECT_EQ(Download6105(session, "PRINT ALL", logged()), 0);
    EXPECT_EQ(Caption(), "Communication Error - Prompt not received");
    // Less than two seconds may pass on the manual clock, so the routine must notice the lost line
    // instead of waiting out its usual time.
    EXPECT_LT(clock.TickCount() - start, 2000u);
}

TEST_F(Meter6105Transfer, LoggedResultsThroughTheModemRestartAutolog)
{
    // The dial-up looks up the number in this list under the session's site name, so both have to
    // be set before the call.
    GetMainApp().WriteProfileString("SiteList", "Field", "5551234", true, false);
    session.siteName = "Field";
    sim.behindModem = true;
    ASSERT_EQ(Download6105ByModem(session, "PRINT L_R", logged(), true), 1);
    EXPECT_TRUE(session.ConnectedByModem);
    EXPECT_NE(Read6105File(logged()).find("10:20:31, 45.7"), std::string::npos);
    // Over the modem neither "Ha x" nor the closing "off" is sent. With the last argument true the
    // session ends with "cont", and the port's DTR is down afterwards.
    EXPECT_EQ(std::count(sim.received.begin(), sim.received.end(), "Ha x"), 0);
    EXPECT_EQ(std::count(sim.received.begin(), sim.received.end(), "off"), 0);
    EXPECT_EQ(sim.received.back(), "cont");
    EXPECT_EQ(port->dtr, 0);
}

// The dial-up's status window stays open from the dial until the routine returns: one window, whose
// text goes on from the dialling to the request and the restart.
TEST_F(Meter6105Transfer, OneDialStatusWindowLastsTheWholeModemTransfer)
{
    // The routine destroys its status window before it returns, so the texts and the closed flag
    // are kept outside the window object.
    struct Window {
        std::vector<std::string> texts;
        bool closed = false;
    };
    struct Recording : comm6150::DialStatus {
        explicit Recording(Window& w) : window(w) {}
        ~Recording() override { window.closed = true; }
        void SetText(const std::string& text) override { window.texts.push_back(text); }
        bool PumpMessages() override { return false; }
        void Animate() override {}
        Window& window;
    };
    std::vector<Window> windows;
    // Each Recording refers to an element of this vector. Without the reserved space a second
    // window could move the elements and leave the first one's reference dangling.
    windows.reserve(4);
    const comm6150::DialStatusMaker before = comm6150::SetDialStatusMaker([&] {
        windows.emplace_back();
        return std::make_unique<Recording>(windows.back());
    });
    GetMainApp().WriteProfileString("SiteList", "Field", "5551234", true, false);
    session.siteName = "Field";
    sim.behindModem = true;
    const int result = Download6105ByModem(session, "PRINT L_R", logged(), true);
    // The maker refers to local variables and is put back before the first ASSERT, which would
    // leave the test at once on failure.
    comm6150::SetDialStatusMaker(before);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0].closed);
    EXPECT_EQ(windows[0].texts, (std::vector<std::string>{"Initializing Modem  on COM 2",
                                                          "Dialing Field...\n", comm6150::Text(710),
                                                          comm6150::Text(711)}));
    for (const platform::ScriptedPrompts::Asked& asked : prompts.AskedSoFar())
        EXPECT_NE(asked.text, "Connect via Modem") << "no second window of the connection";
}

// The result file's name taken by a link to a file elsewhere: the listing is not written through it,
// and the transfer ends as a failure that names the file.
TEST_F(Meter6105Transfer, ResultFileNameThatIsALinkIsNotWrittenThrough)
{
    const std::filesystem::path elsewhere = platform::MakeTempFolder("elsewhere6105") / "outside.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the link to it is made.
    std::ofstream(elsewhere) << "not the program's";
    std::filesystem::create_symlink(elsewhere, logged());
    EXPECT_EQ(Download6105(session, "PRINT L_R", logged()), 0);
    // Three things must hold: the target keeps its text, the link is still a link, and the message
    // names the path inside quotes.
    EXPECT_EQ(Read6105File(elsewhere), "not the program's");
    EXPECT_TRUE(std::filesystem::is_symlink(logged()));
    ASSERT_FALSE(prompts.AskedSoFar().empty());
    const std::string said = prompts.AskedSoFar().back().text;
    EXPECT_NE(said.find("\"" + logged().string() + "\""), std::string::npos) << said;
    EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
}
