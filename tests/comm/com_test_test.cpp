// The test dialog's received-lines list, and its instrument tests against simulated instruments on
// pseudo-terminals with the clock pinned (their long waits take no real time).
#include <gtest/gtest.h>

#include <algorithm>

#include "comm/com_test.h"
#include "comm/serial_link.h"
#include "platform/prompts.h"
#include "tests/comm/sim/quiet_when_idle.h"
#include "tests/comm/sim/scripted_port.h"
#include "tests/comm/sim/simulator.h"

namespace {

// ---- the list ----

std::vector<std::string> Feed(ComTestLines& lines, const std::string& bytes, bool viewCodes)
{
    // Only after the last byte does ShowCurrent put the unfinished line among the entries. The
    // list keeps its state between calls, so a later Feed carries on the line this one left open.
    for (char c : bytes)
        lines.AddByte(static_cast<std::uint8_t>(c), viewCodes);
    lines.ShowCurrent();
    return lines.Entries();
}

TEST(ComTestLines, ReceivedBytesBecomeLines)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        bool viewCodes;
        V entries;
        // Finished lines only. An unfinished tail is in entries but not counted here, so
        // "OK\r\nnext" gives two entries and a count of 1.
        int complete;
    };
    const std::string fifty(50, 'x');
    // A line is finished by a line feed or by growing past fifty characters, and a visible code
    // counts with its full width: 49 characters plus "<9>" make 52. The literal in the last case
    // is split before the b because "\x1fb" would be read as a single escape.
    std::vector<Case> cases = {
        {"codes shown", "OK\r\n", true, {"OK<13><10>"}, 1},
        {"codes dropped, line feed still ends the line", "OK\r\nnext", false, {"OK", "next"}, 1},
        {"unfinished line shown after the complete ones", "ab", false, {"ab"}, 0},
        {"fifty characters stay unfinished", fifty, false, {fifty}, 0},
        {"the fifty-first finishes the line", fifty + "yz", false, {fifty + "y", "z"}, 1},
        {"a code that makes the line too long finishes it", std::string(49, 'x') + "\t", true,
         {std::string(49, 'x') + "<9>"}, 1},
        {"other control bytes are dropped", std::string("a\x01\x1f" "b", 4), false, {"ab"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComTestLines lines;
        EXPECT_EQ(Feed(lines, c.bytes, c.viewCodes), c.entries);
        EXPECT_EQ(lines.LineCount(), c.complete);
    }
}

TEST(ComTestLines, TheNineteenthLinePushesTheOldestOut)
{
    ComTestLines lines;
    // Each round ends in a line feed, so ShowCurrent has nothing unfinished to show and adds no
    // empty entry; the size stays at the 18 finished lines.
    for (int i = 1; i <= 18; ++i)
        Feed(lines, "line " + std::to_string(i) + "\n", false);
    EXPECT_EQ(lines.Entries().size(), 18u);
    EXPECT_EQ(lines.Entries().front(), "line 1");
    Feed(lines, "line 19\npart", false);
    ASSERT_EQ(lines.Entries().size(), 19u); // 18 complete lines and the unfinished one
    EXPECT_EQ(lines.Entries().front(), "line 2");
    EXPECT_EQ(lines.Entries()[17], "line 19");
    EXPECT_EQ(lines.Entries().back(), "part");
    // The last finished line, not the unfinished "part" that stands below it in the entries.
    EXPECT_EQ(lines.LastLine(), "line 19");
    // The unfinished entry gives way to the finished line.
    Feed(lines, "ial\n", false);
    EXPECT_EQ(lines.Entries().size(), 18u);
    EXPECT_EQ(lines.Entries().back(), "partial");
}

TEST(ComTestLines, OpenReportsAndTestOutput)
{
    ComTestLines lines;
    lines.SetOnly("Could not open COM 1");
    // The flag works like viewCodes: with true the carriage return is kept as "<13>". The empty
    // line after it still takes an entry of its own.
    lines.AddFinished(" AT\r", true);
    lines.AddFinished("", false);
    EXPECT_EQ(lines.Entries(), (std::vector<std::string>{"Could not open COM 1", " AT<13>", ""}));
    lines.ReplaceFirst("COM 1 OK.");
    EXPECT_EQ(lines.Entries().front(), "COM 1 OK.");
    // The line from SetOnly counts as finished like the two after it, and replacing it leaves the
    // count alone.
    EXPECT_EQ(lines.LineCount(), 3);
}

// AddFinished closes the open "part" as a line of its own instead of appending to it, which is why
// the count reaches 3.
TEST(ComTestLines, TestOutputStandsAloneAfterALineStillBeingReceived)
{
    ComTestLines lines;
    Feed(lines, "done\npart", false);
    lines.AddFinished("Testing connection to modem", false);
    EXPECT_EQ(lines.Entries(), (std::vector<std::string>{"done", "part", "Testing connection to modem"}));
    EXPECT_EQ(lines.LineCount(), 3);
}

// ---- the instrument tests ----

struct InstrumentTest : ::testing::Test {
    // The order of these members matters. The clock must exist before it is installed and before
    // quiet refers to it, and quiet is bound to the sim pointer itself, which is still empty here
    // and gets filled by Run. Destruction runs backwards, so the port goes before the factory and
    // the simulator.
    platform::ManualClock clock{5000};
    platform::ScopedClock scoped{clock};
    std::unique_ptr<Simulator> sim;
    QuietWhenIdle quiet{clock, sim};
    std::unique_ptr<PtyPortFactory> factory;
    CRS232Ptr port;
    std::vector<std::string> shown;
    bool stopped = false;

    // Runs one instrument test from start to finish: the simulator's terminal is attached to port
    // 0 before the port is opened, then RunComTest reports through the host callbacks into shown
    // and stopped. As the expected texts show, kind 1 is the 6105, 2 the 6150, 3 the modem, 4 the
    // 6104 and 5 the 6118. Nothing clears shown, so a test should call this once.
    std::vector<std::string> Run(int kind, SimulatorOptions options = {})
    {
        sim = MakeInstrumentSimulator(kind, options);
        factory = std::make_unique<PtyPortFactory>();
        factory->Attach(0, sim->SlavePath(), sim->Lines());
        port = CreateWindows32Port(0, 9600, 'N', 8, 1, 1, 1, 0, 0, 0);
        EXPECT_EQ(port->ErrorStatus(), 0);
        ComTestHost host;
        // The new port is stored in the fixture's member, so the raw pointer handed back stays
        // valid after the callback returns.
        host.reopen = [this] {
            port = CreateWindows32Port(0, 9600, 'N', 8, 1, 1, 1, 0, 0, 0);
            return port.Get();
        };
        host.show = [this](const std::string& line) { shown.push_back(line); };
        host.stopReceiveDisplay = [this] { stopped = true; };
        RunComTest(kind, port, host);
        return shown;
    }
    // Whole lines are compared, so "FAIL: DCD is active" does not count as "FAIL".
    int Count(const std::string& line) const { return static_cast<int>(std::count(shown.begin(), shown.end(), line)); }
    // The line after the first one equal to what.
    std::string After(const std::string& what) const
    {
        auto it = std::find(shown.begin(), shown.end(), what);
        return it == shown.end() || it + 1 == shown.end() ? "<none>" : *(it + 1);
    }
};

TEST_F(InstrumentTest, AnalyserPassesBothChecks)
{
    Run(2);
    EXPECT_EQ(shown.front(), "Testing connection to 6150");
    EXPECT_EQ(Count("PASSED"), 2);
    EXPECT_EQ(Count("FAIL"), 0);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(shown[1], " \"QM4900 V3.2\"\n");
    EXPECT_EQ(shown.back(), "PASSED");
    // Six wake-up bytes went before the queries; the clock took the waits.
    EXPECT_NE(sim->Received().find(std::string(6, '\x03') + ":SY:R:R OFF\n:Sy:A:A?\n"), std::string::npos);
    // The clock started at 5000, so it must have reached at least 18000: 13000 ms of waiting that
    // took no real time.
    EXPECT_GE(clock.TickCount() - 5000, 6000u + 1000u + 3 * 2000u);
}

TEST_F(InstrumentTest, AnalyserAnsweringWithRtsOffFailsTheHandshake)
{
    SimulatorOptions options;
    options.answerWithRtsOff = true;
    Run(2, options);
    // The connection check still passes; only the handshake check that follows fails, which leaves
    // one PASSED and a closing FAIL.
    EXPECT_EQ(Count("PASSED"), 1);
    EXPECT_EQ(shown.back(), "FAIL");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Testing hardwire handshake"), shown.end());
}

TEST_F(InstrumentTest, ModemPassesOrFailsOnItsCarrier)
{
    Run(3);
    EXPECT_EQ(shown.front(), "Testing connection to modem");
    // Commands are listed with a leading space and their carriage return, and the reply must be
    // the very next entry.
    EXPECT_EQ(After(" AT\r"), "\nOK");
    EXPECT_EQ(After(" ATZ\r"), "\nOK");
    EXPECT_EQ(shown.back(), "PASSED");
}

TEST_F(InstrumentTest, ModemWithCarrierFails)
{
    SimulatorOptions options;
    options.dcd = 1;
    Run(3, options);
    EXPECT_EQ(shown[1], "FAIL: DCD is active");
    // An active DCD ends the test before the reset command is shown.
    EXPECT_EQ(Count(" ATZ\r"), 0);
    EXPECT_EQ(shown[shown.size() - 2], "Unable to initialize Modem");
    EXPECT_EQ(shown.back(), "FAIL");
}

TEST_F(InstrumentTest, SleepingLevelMeterIsWokenFirst)
{
    SimulatorOptions options;
    options.asleep = true;
    Run(5, options);
    EXPECT_EQ(shown.front(), "Testing connection to 6118");
    // Mode ends at 0 for a meter that was asleep; the next test expects an awake one to stay at 1.
    EXPECT_EQ(sim->Lines()->Get(&SideChannel::mode), 0);
    EXPECT_EQ(Count("PASSED"), 2);
    EXPECT_EQ(shown.back(), "PASSED");
    EXPECT_NE(sim->Received().find(":R:R OFF\n\nID?\n"), std::string::npos);
}

TEST_F(InstrumentTest, LevelMeterAnsweringWithRtsOffFails)
{
    SimulatorOptions options;
    options.answerWithRtsOff = true;
    Run(5, options);
    EXPECT_EQ(sim->Lines()->Get(&SideChannel::mode), 1); // awake: not touched
    EXPECT_EQ(Count("PASSED"), 1);
    EXPECT_EQ(shown.back(), "FAIL");
}

TEST_F(InstrumentTest, AnalyzerWithPromptShowsItsVersion)
{
    Run(1);
    EXPECT_EQ(shown.front(), "Testing connection to 6105");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "VERSION 2.10\r"), shown.end());
    EXPECT_EQ(shown.back(), "PASSED");
    // 28 is the exact length of the expected string, so change the two together. Comparing for
    // equality also rules out extra bytes among those received.
    EXPECT_EQ(sim->ReceivedAtLeast(28), "\rPAUSE\rautolog off\rVersion?\r");
}

TEST_F(InstrumentTest, MonitorAnswersAfterABreak)
{
    Run(4);
    // Exactly one break may be recorded, with the value 1000.
    EXPECT_EQ(sim->Lines()->Breaks(), std::vector<int>{1000});
    EXPECT_EQ(Count("PASSED"), 2);
    EXPECT_EQ(sim->ReceivedAtLeast(8), "\x19R\r\rP\rD\r");
}

// A plain Simulator stands in for an instrument that never replies. Kind 4 is the one that ends
// with its own message instead of "FAIL".
TEST_F(InstrumentTest, ASilentPortFailsEveryKind)
{
    struct Case {
        int kind;
        std::string last;
    } cases[] = {{1, "FAIL"}, {2, "FAIL"}, {3, "FAIL"}, {4, "Unable to contact the 6104 MONITOR."}, {5, "FAIL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // All cases share the fixture's list, so lines of the previous kind must go first.
        shown.clear();
        sim = std::make_unique<Simulator>();
        sim->Start();
        factory = std::make_unique<PtyPortFactory>();
        factory->Attach(0, sim->SlavePath(), sim->Lines());
        port = CreateWindows32Port(0, 9600, 'N', 8, 1, 1, 1, 0, 0, 0);
        ComTestHost host;
        host.reopen = [this] {
            port = CreateWindows32Port(0, 9600, 'N', 8, 1, 1, 1, 0, 0, 0);
            return port.Get();
        };
        host.show = [this](const std::string& line) { shown.push_back(line); };
        host.stopReceiveDisplay = [] {};
        RunComTest(c.kind, port, host);
        // Stops the test before back() is called on an empty vector, which would be undefined.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.last);
    }
}

// Kinds 6 and 7 must ask the check for models 420 and 460. An answer of 1 passes and 0 means the
// wrong instrument; another value such as 5 is treated like having no check at all.
TEST_F(InstrumentTest, DoseMetersAskTheInstalledCheck)
{
    platform::ManualClock local;
    struct Case {
        int kind;
        int answer; // -2: no check installed
        std::vector<std::string> after;
    };
    const std::vector<std::string> noAnswer = {"No communication with Dose Meter.",
                                                "Please check cable and COMport settings.",
                                                "Switch Off  Dose Meter and turn on again.", "Then try again"};
    Case cases[] = {{6, -2, noAnswer}, {7, 1, {"PASSED"}}, {6, 0, {"Invalid Instrument"}}, {7, 5, noAnswer}};
    for (const Case& c : cases) {
        int askedModel = 0;
        if (c.answer != -2)
            SetDoseMeterCheck([&](RS232*, int model) {
                askedModel = model;
                return c.answer;
            });
        ScriptedPort scripted(local);
        ComTestHost host;
        std::vector<std::string> lines;
        host.show = [&](const std::string& line) { lines.push_back(line); };
        host.stopReceiveDisplay = [] {};
        RunComTest(c.kind, &scripted, host);
        // The check captures locals of this round by reference, so it is removed before they go
        // out of scope, and ahead of the ASSERT, which may leave the function early.
        SetDoseMeterCheck(nullptr);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.kind == 6 ? "Testing connection to 8322" : "Testing connection to 8323");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.after);
        if (c.answer != -2) {
            EXPECT_EQ(askedModel, c.kind == 6 ? 420 : 460);
        }
    }
}

// ---- the error box through the prompt service ----

TEST(CommError, TheBoxShowsTheStandardTextAndTheCaptionAddition)
{
    platform::ScriptedPrompts prompts;
    platform::ScopedPrompts scoped(prompts);
    // An empty text falls back to the standard sentence, and an empty addition leaves the caption
    // without the " - " part.
    ShowCommError("", "");
    ShowCommError("Could not open COM 2.", "6150");
    auto asked = prompts.AskedSoFar();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "The communication via the RS 232 serial interface has failed");
    EXPECT_EQ(asked[0].caption, "Communication Error");
    EXPECT_EQ(asked[1].text, "Could not open COM 2.");
    EXPECT_EQ(asked[1].caption, "Communication Error - 6150");
}

} // namespace
