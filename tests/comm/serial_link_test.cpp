// The serial link on a scripted port and a pinned clock: echo-checked writes, frames with their
// answers and time budgets, the block-mode reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/main_app.h"
#include "comm/busy_wait.h"
#include "comm/serial_link.h"
#include "tests/comm/sim/scripted_port.h"

namespace {

// The cast matters where char is signed: a byte above 127 would otherwise never equal the
// character stored in the string.
int CountOf(const std::string& s, std::uint8_t byte)
{
    return static_cast<int>(std::count(s.begin(), s.end(), static_cast<char>(byte)));
}

// A link in block mode on a port that echoes everything, with the clock pinned.
struct LinkFixture : ::testing::Test {
    // The clock comes first because the scope and the port both refer to it, and the link comes
    // last so that it is destroyed before the port it points to.
    platform::ManualClock clock{1000};
    platform::ScopedClock scopedClock{clock};
    ScriptedPort port{clock};
    CSerialLink link;

    void SetUp() override
    {
        port.echo = true;
        link.SetPort(&port);
        link.SetBlockMode(1);
    }
    // After every answer byte in answers, the next of these frames arrives.
    void FramesAfterAnswers(std::vector<std::string> frames)
    {
        // The lambda keeps its own position in the list, so each ACK or NAK releases one frame and
        // other bytes release none. After the last frame the line stays silent. A second call
        // replaces the callback together with any frames left in it.
        port.onWrite = [frames = std::move(frames), next = std::size_t{0}](ScriptedPort& p,
                                                                         std::uint8_t b) mutable {
            if ((b == LINK_ACK || b == LINK_NAK) && next < frames.size())
                p.Arrive(frames[next++]);
        };
    }
};

TEST(SerialLinkSettings, TimeOutsAreReadFromTheSharedSettingsAndWrittenBack)
{
    CMainApp& app = GetMainApp();
    // Clears the section, so the values read below can only come from the link itself and not from
    // an earlier test.
    app.WriteProfileString("RS-232", nullptr, nullptr, true, false);
    {
        // The inner scope ends this link before 4000 is stored, so nothing it does at its end can
        // overwrite that value.
        CSerialLink link;
        // The fallback is -1, so getting 10000 shows that creating the link has stored its
        // defaults.
        EXPECT_EQ(app.GetProfileInt("RS-232", "TimeOut", -1, true, false), 10000);
        EXPECT_EQ(app.GetProfileInt("RS-232", "ReTransTimeOut", -1, true, false), 1500);
        // The setters return the value they replace, which is how the test reads the current one.
        EXPECT_EQ(link.SetTimeOut(3000), 10000);
        EXPECT_EQ(link.SetReTransTimeOut(700), 1500);
        EXPECT_EQ(link.SetTimeOut(1), 3000);
    }
    app.WriteProfileInt("RS-232", "TimeOut", 4000, true, false);
    CSerialLink link;
    EXPECT_EQ(link.SetTimeOut(0), 4000);
    // Setting 0 changed this link alone; the shared setting keeps its 4000.
    EXPECT_EQ(app.GetProfileInt("RS-232", "TimeOut", -1, true, false), 4000);
    app.WriteProfileString("RS-232", nullptr, nullptr, true, false);
}

TEST_F(LinkFixture, SilenceFromTheStartIsSevenQuietWaitsThenOneAbort)
{
    char buffer[16];
    std::uint32_t start = clock.TickCount();
    // No overall limit is given with -1, yet the read ends, because the wait for a frame has its
    // own limit of seven quiet spells of 1500 ms, 10500 ms together.
    EXPECT_EQ(link.Read(buffer, 10, -1), RS232_TIMEOUT);
    EXPECT_EQ(port.emptyWaits, 7);
    EXPECT_EQ(clock.TickCount() - start, 7u * 1500u);
    EXPECT_EQ(port.Written(), std::string(1, static_cast<char>(LINK_ABORT)));
    // Silence before the first byte of a frame is not counted as an error, and no NAK is sent for
    // it. A frame that breaks off is treated differently, as the next test shows.
    EXPECT_EQ(link.GetErrorCount(), 0);
    EXPECT_EQ(link.GetLastCount(), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(LinkFixture, FramesAreAnsweredAndCountedAsTheyDeserve)
{
    const int L = 500;
    // The frames in first are queued before the read starts. The counts are the answer bytes the
    // link is expected to send.
    struct Case {
        const char* name;
        std::vector<std::string> first; // arriving at once (concatenated)
        std::vector<std::string> later; // one after each answer
        int result;
        std::string data;
        int acks, naks, aborts, errors;
    };
    std::string data(100, 'd');
    // Three of the 500 bytes of a frame are not data, so 497 is the longest data and a stated
    // length of 498 would reach into the checksum. The partial frame is tried seven times: six
    // tries end in a NAK and the seventh in the abort, which makes seven errors.
    std::vector<Case> cases = {
        {"good frame", {MakeFrame(L, "hello")}, {}, 0, "hello", 1, 0, 0, 0},
        {"partial frame then silence", {MakeFrame(L, "x").substr(0, 200)}, {}, RS232_TIMEOUT, "", 0, 6, 1, 7},
        {"bad sum then good", {MakeFrame(L, data, 1)}, {MakeFrame(L, data)}, 0, data, 1, 1, 0, 1},
        {"length reaching the checksum is refused", {MakeFrame(L, "", 0, L - 2)}, {MakeFrame(L, "ok")}, 0,
         "ok", 1, 1, 0, 1},
        {"length beyond the frame is refused", {MakeFrame(L, "", 0, 0xFFFF)}, {MakeFrame(L, "ok")}, 0, "ok", 1, 1,
         0, 1},
        {"longest data", {MakeFrame(L, std::string(L - 3, 'z'))}, {}, 0, std::string(L - 3, 'z'), 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new port for each case lets the written bytes be counted from zero.
        ScriptedPort fresh(clock);
        fresh.echo = true;
        link.SetPort(&fresh);
        // Drops what the link may still hold from the case before, so that it cannot satisfy this
        // read.
        link.FlushInput();
        for (const std::string& f : c.first)
            fresh.Arrive(f);
        // Only a NAK brings the next frame here. A case that expects an ACK must therefore get by
        // with the frames it already has.
        fresh.onWrite = [later = c.later, next = std::size_t{0}](ScriptedPort& p, std::uint8_t b) mutable {
            if (b == LINK_NAK && next < later.size())
                p.Arrive(later[next++]);
        };
        // The buffer has room for the data and one terminator. The '#' filling would show if the
        // terminator were not written.
        std::vector<char> buffer(c.data.size() + 1, '#');
        EXPECT_EQ(link.Read(buffer.data(), static_cast<int>(c.data.size() > 0 ? c.data.size() : 1), 60000),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(buffer.data()), c.data);
        }
        EXPECT_EQ(CountOf(fresh.Written(), LINK_ACK), c.acks);
        EXPECT_EQ(CountOf(fresh.Written(), LINK_NAK), c.naks);
        EXPECT_EQ(CountOf(fresh.Written(), LINK_ABORT), c.aborts);
        // Seven errors in one case and one in the next show that the count starts over.
        EXPECT_EQ(link.GetErrorCount(), c.errors);
    }
}

TEST_F(LinkFixture, AReadSpanningFramesDeliversTheirDataBackToBack)
{
    std::string a(400, 'a'), b(400, 'b'), c(400, 'c');
    port.Arrive(MakeFrame(500, a));
    // The third ACK brings in the fourth frame while the first read is finishing. It stays
    // unanswered until the next read, so only three ACKs are counted below.
    FramesAfterAnswers({MakeFrame(500, b), MakeFrame(500, c), MakeFrame(500, "rest")});
    std::vector<char> buffer(1201, '#');
    ASSERT_EQ(link.Read(buffer.data(), 1200, 60000), 0);
    EXPECT_EQ(std::string(buffer.data()), a + b + c);
    EXPECT_EQ(link.GetLastCount(), 1200);
    EXPECT_EQ(CountOf(port.Written(), LINK_ACK), 3);
    // The next read begins with the fourth frame.
    char small[8];
    ASSERT_EQ(link.Read(small, 4, 60000), 0);
    EXPECT_STREQ(small, "rest");
}

TEST_F(LinkFixture, AnEmptyFrameIsAcknowledgedAndTheNextOneGivesTheByte)
{
    link.SetBlockSize(100);
    // A frame without data is valid: it gets an ACK and not a NAK, and ReadChar goes on waiting
    // for a byte.
    port.Arrive(MakeFrame(100, ""));
    FramesAfterAnswers({MakeFrame(100, "Q")});
    std::uint8_t byte = 0;
    ASSERT_EQ(link.ReadChar(byte), 0);
    EXPECT_EQ(byte, 'Q');
    EXPECT_EQ(CountOf(port.Written(), LINK_ACK), 2);
}

TEST_F(LinkFixture, ReadUntilCutsTheTerminatorAndCountsIt)
{
    link.SetBlockSize(64);
    port.Arrive(MakeFrame(64, "line one\nline two\n"));
    char buffer[64];
    ASSERT_EQ(link.ReadUntil(buffer, 63, 5000, "\n"), 0);
    EXPECT_STREQ(buffer, "line one");
    // Eight characters and the line feed make 9, though the line feed is not in the buffer.
    EXPECT_EQ(link.GetLastCount(), 9);
    // Both lines came in one frame, so this read is served from what the link kept of it.
    ASSERT_EQ(link.ReadUntil(buffer, 63, 5000, "\n"), 0);
    EXPECT_STREQ(buffer, "line two");
    // Filling the size without the terminator ends the read too.
    port.Arrive(MakeFrame(64, "abcdef"));
    FramesAfterAnswers({});
    ASSERT_EQ(link.ReadUntil(buffer, 4, 5000, "\n"), 0);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(link.GetLastCount(), 4);
}

TEST_F(LinkFixture, ReadUntilWithoutTimeOutEndsAfterAnAbortedFrame)
{
    link.SetBlockSize(64);
    port.Arrive(MakeFrame(64, "no end"));
    char buffer[64];
    // With -1 only the wait for a frame can end the read. The text that arrived before the abort
    // is still handed over, with its terminator.
    EXPECT_EQ(link.ReadUntil(buffer, 63, -1, "\n"), RS232_TIMEOUT);
    EXPECT_EQ(CountOf(port.Written(), LINK_ABORT), 1);
    EXPECT_STREQ(buffer, "no end");
}

TEST_F(LinkFixture, AHungUpPortEndsReadsAtOnce)
{
    port.hangUpWhenDrained = true;
    char buffer[64];
    std::uint32_t start = clock.TickCount();
    EXPECT_EQ(link.ReadUntil(buffer, 63, 60000, "\n"), RS232_TIMEOUT);
    EXPECT_EQ(link.Read(buffer, 10, 60000), RS232_TIMEOUT);
    // The clock has not moved, so neither read waited for its 60 seconds or for the quiet spells
    // of a silent line.
    EXPECT_EQ(clock.TickCount(), start);
}

TEST_F(LinkFixture, TheTimeOutOfAReadIsCheckedBetweenFrames)
{
    link.SetBlockSize(64);
    port.Arrive(MakeFrame(64, "ab"));
    FramesAfterAnswers({MakeFrame(64, "cd")});
    // The old callback is copied into inner before the new one takes its place, so the frames
    // still arrive after the delay.
    port.onWrite = [inner = port.onWrite, this](ScriptedPort& p, std::uint8_t b) {
        clock.Advance(600); // each answer takes a while
        inner(p, b);
    };
    char buffer[16];
    // The first answer brings the elapsed time to 600, still under 1000, so the second frame is
    // read. Its answer brings it to 1200 and the read stops there, keeping all four bytes.
    EXPECT_EQ(link.Read(buffer, 10, 1000), RS232_TIMEOUT);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(link.GetLastCount(), 4);
}

TEST_F(LinkFixture, BlockSizesOutsideTheFrameBufferAreRefused)
{
    // The accepted range is 4 to 1000. A refused size leaves the old one in force, here the
    // initial 500.
    for (int bad : {-1, 0, 3, 1001, 5000}) {
        EXPECT_FALSE(link.SetBlockSize(bad)) << bad;
        EXPECT_EQ(link.GetBlockSize(), 500);
    }
    for (int good : {4, 1000}) {
        EXPECT_TRUE(link.SetBlockSize(good));
        EXPECT_EQ(link.GetBlockSize(), good);
    }
    // The smallest frame carries one data byte.
    link.SetBlockSize(4);
    port.Arrive(MakeFrame(4, "k"));
    std::uint8_t byte = 0;
    ASSERT_EQ(link.ReadChar(byte), 0);
    EXPECT_EQ(byte, 'k');
}

TEST_F(LinkFixture, DirectModeReadsThePortAsItIs)
{
    link.SetBlockMode(0);
    port.echo = false;
    port.Arrive("abc\r\nxyz");
    char buffer[16];
    ASSERT_EQ(link.ReadUntil(buffer, 15, 500, "\r\n"), 0);
    EXPECT_STREQ(buffer, "abc");
    // The two bytes of the terminator are counted as well: 3 + 2 = 5.
    EXPECT_EQ(link.GetLastCount(), 5);
    // Without frames a short read simply times out; the three bytes are kept and no error is
    // counted.
    EXPECT_EQ(link.Read(buffer, 5, 500), RS232_TIMEOUT);
    EXPECT_STREQ(buffer, "xyz");
    EXPECT_EQ(link.GetLastCount(), 3);
    EXPECT_EQ(link.GetErrorCount(), 0);
}

// ---- echo-checked writes ----

TEST(EchoWrite, ASilentPeerGetsOnlyTheFirstByte)
{
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    ScriptedPort port(clock);
    // The result is the part that was echoed. After 500 ms without an echo of 'A' the write gives
    // up, so 'T' and 'Z' are never sent.
    EXPECT_EQ(EchoWriteString(&port, "ATZ"), "");
    EXPECT_EQ(port.Written(), "A");
    EXPECT_EQ(clock.TickCount(), 500u);
}

TEST(EchoWrite, ForeignBytesBeforeAnEchoAreDropped)
{
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    ScriptedPort port(clock);
    // Each byte comes back 10 ms later with "xy" in front of it, so a match has to skip two bytes
    // every time.
    port.onWrite = [](ScriptedPort& p, std::uint8_t b) { p.Arrive(std::string("xy") + static_cast<char>(b), 10); };
    EXPECT_EQ(EchoWriteText(&port, "OK"), "OK");
    EXPECT_EQ(port.Pending(), "");
    // A zero byte waits for its echo too.
    EXPECT_EQ(EchoWriteChar(&port, 0), std::string(1, '\0'));
}

TEST(EchoWrite, AnEchoWaitEndsAfterFiveSecondsOfOtherBytes)
{
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    ScriptedPort port(clock);
    // A byte every 100 ms for ten seconds means that the 500 ms silence limit never applies, so
    // only the limit on the whole wait can end it.
    for (int i = 0; i < 100; ++i)
        port.Arrive("n", 100 * (i + 1));
    EXPECT_EQ(EchoWriteChar(&port, 'A'), "");
    EXPECT_GE(clock.TickCount(), 5000u);
    EXPECT_LT(clock.TickCount(), 5600u);
    EXPECT_EQ(port.Written(), "A");
}

TEST(EchoWrite, ShortensWhereTheEchoStops)
{
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    ScriptedPort port(clock);
    // Everything but 'T' is echoed. 'A' is confirmed, 'T' goes out and is not answered, and 'Z' is
    // held back.
    port.onWrite = [](ScriptedPort& p, std::uint8_t b) {
        if (b != 'T')
            p.Arrive(std::string(1, static_cast<char>(b)));
    };
    EXPECT_EQ(EchoWriteString(&port, "ATZ"), "A");
    EXPECT_EQ(port.Written(), "AT");
}

// ---- the wait ----

// A clock whose sleeps end early, a little at a time, the way a woken sleeper may.
struct ShortSleepClock : platform::ManualClock {
    using ManualClock::ManualClock;
    int sleeps = 0;
    void Sleep(std::uint32_t ms) override
    {
        ++sleeps;
        // A sleep is cut to 300 ms, so a wait of 1000 takes four: 300 + 300 + 300 + 100.
        Advance(ms < 300 ? ms : 300);
    }
};

TEST(BusyWait, WaitsInFullAcrossTheWrapOfTheTickCount)
{
    // The second start lies 256 ticks before the wrap and the third one tick before it. Unsigned
    // subtraction still gives the time passed, where comparing with an end time would fail.
    for (std::uint32_t start : {0u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
        ShortSleepClock clock(start);
        platform::ScopedClock scoped(clock);
        BusyWait(1000);
        EXPECT_EQ(clock.TickCount() - start, 1000u) << start;
        EXPECT_EQ(clock.sleeps, 4) << start; // it sleeps, never spins
    }
}

} // namespace
