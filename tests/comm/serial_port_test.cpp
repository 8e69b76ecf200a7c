// The serial port on a pseudo-terminal: reads with their time-outs and terminators, rates, lines,
// openings that fail and a far end that hangs up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

#include "comm/serial_link.h"
#include "platform/clock.h"
#include "platform/serial_terminal.h"
#include "platform/settings_store.h"
#include "tests/comm/sim/pty.h"
#include "tests/comm/sim/quiet_when_idle.h"
#include "tests/comm/sim/simulator.h"

namespace {

// Port index 0 leads to the simulator's terminal only while the factory exists, so the port is
// created before this function returns. The simulator must outlive the port.
std::unique_ptr<RS232> OpenOn(const Simulator& sim, long baud = 9600)
{
    PtyPortFactory factory;
    factory.Attach(0, sim.SlavePath(), sim.Lines());
    return std::unique_ptr<RS232>(CreateWindows32Port(0, baud, 'N', 8, 1, 1, 1, 0, 0, 0));
}

TEST(SerialPort, ACountedReadTimesOutWithWhatCame)
{
    Simulator sim;
    sim.Start();
    auto port = OpenOn(sim);
    ASSERT_EQ(port->ErrorStatus(), 0);
    sim.Send("abc");
    char buffer[8];
    // The filling makes sure that the terminator after "abc" was written by the read and was not
    // there before.
    std::memset(buffer, '#', sizeof buffer);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->Read(buffer, 5, 200), RS232_TIMEOUT);
    // The port counts whole milliseconds of the clock, so the wait may begin up to one tick late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(199));
    EXPECT_EQ(port->ReadCount(), 3);
    EXPECT_STREQ(buffer, "abc");
}

TEST(SerialPort, ATerminatedReadLeavesWhatFollowsTheTerminator)
{
    Simulator sim;
    sim.Start();
    auto port = OpenOn(sim);
    sim.Send("OK\r\n$xy");
    char buffer[32];
    // The terminator has three characters and is cut from the buffer but counted: 2 + 3 = 5. "xy"
    // stays for the next read.
    ASSERT_EQ(port->Read(buffer, 31, 1000, "\r\n$"), 0);
    EXPECT_STREQ(buffer, "OK");
    EXPECT_EQ(port->ReadCount(), 5);
    ASSERT_EQ(port->Read(buffer, 2, 1000), 0);
    EXPECT_STREQ(buffer, "xy");
    // Filling the count without the terminator is no failure.
    sim.Send("abcdef");
    ASSERT_EQ(port->Read(buffer, 4, 1000, "\n"), 0);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(port->ReadCount(), 4);
}

TEST(SerialPort, SingleBytesAndWrites)
{
    Simulator sim;
    sim.Start();
    auto port = OpenOn(sim);
    // The length is given because the string would otherwise end at the zero byte.
    sim.Send(std::string("\xff\x00", 2));
    // A byte of 0xFF must come back as 255 and not as a negative number, and a zero byte must not
    // look like a time-out.
    EXPECT_EQ(port->Read(500), 255);
    EXPECT_EQ(port->Read(500), 0);
    EXPECT_EQ(port->Read(50), RS232_TIMEOUT);
    EXPECT_EQ(port->Write('Z', 500), 0);
    EXPECT_EQ(port->Write("hello"), 0);
    // Only the first 3 characters are sent, followed by the "\r". With the 1 and 5 bytes before
    // them that makes the 10 awaited below.
    EXPECT_EQ(port->Write("abcdef", 3, 0, "\r"), 0);
    EXPECT_EQ(sim.ReceivedAtLeast(10), "Zhelloabc\r");
}

TEST(SerialPort, InputCountAndFlush)
{
    Simulator sim;
    sim.Start();
    auto port = OpenOn(sim);
    sim.Send("12345");
    // The bytes are on their way at once; the bound is only against a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // InputCount does not wait, so the test polls until the bytes have crossed the terminal.
    while (port->InputCount() < 5 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(port->InputCount(), 5);
    EXPECT_EQ(port->FlushInput(), 0);
    EXPECT_EQ(port->InputCount(), 0);
    // The count alone could be wrong, so a short read confirms that nothing is left.
    EXPECT_EQ(port->Read(20), RS232_TIMEOUT);
}

TEST(SerialPort, LinesAndBreaksTravelOnTheSideChannel)
{
    Simulator sim;
    sim.Start();
    auto port = OpenOn(sim);
    const auto& lines = sim.Lines();
    // A pseudo-terminal has no modem lines, so both ends keep their state in this shared object.
    // Opening the port raises DTR and RTS.
    EXPECT_EQ(lines->Get(&SideChannel::dtr), 1);
    EXPECT_EQ(lines->Get(&SideChannel::rts), 1);
    port->SetRTS(0);
    port->SetDTR(0);
    EXPECT_EQ(lines->Get(&SideChannel::dtr), 0);
    EXPECT_EQ(lines->Get(&SideChannel::rts), 0);
    lines->Set(&SideChannel::dcd, 1);
    lines->Set(&SideChannel::cts, 0);
    EXPECT_GT(port->GetDCD(), 0);
    EXPECT_EQ(port->GetCTS(), 0);
    EXPECT_GT(port->GetDSR(), 0);
    // The manual clock is put in place only now, so the break of 1000 ms passes without a real
    // wait.
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    port->SendBreak(1000);
    EXPECT_EQ(lines->Breaks(), std::vector<int>{1000});
    EXPECT_EQ(clock.TickCount(), 1000u);
}

TEST(SerialPort, RatesWithoutAStandardSpeedAreSetExactly)
{
    // The speeds are read back by a separate program, so without python3 there is nothing to
    // compare with.
    if (std::system("python3 -c 'import termios' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not here";
    Simulator sim;
    sim.Start();
    // 76800 and 28800 have no speed constant in the terminal interface and must be set as plain
    // numbers; 9600 has one and serves as the contrast.
    for (long rate : {76800L, 28800L, 9600L}) {
        auto port = OpenOn(sim, rate);
        ASSERT_EQ(port->ErrorStatus(), 0) << rate;
        // TCGETS2 is 0x802C542A; c_cflag is the third word, c_ispeed and c_ospeed the last two.
        std::string command = "python3 -c \"import fcntl,struct,os; fd=os.open('" + sim.SlavePath() +
                              "', os.O_RDWR|os.O_NOCTTY); b=fcntl.ioctl(fd, 0x802C542A, bytes(44)); "
                              "w=struct.unpack('4I', b[:16]); s=struct.unpack('2I', b[36:44]); "
                              "print(w[2] & 0o10017, s[0], s[1])\"";
        // The second process opens the same terminal by its path while the port is still open, so
        // it sees the settings in force.
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        ::pclose(pipe);
        unsigned baudBits = 0;
        long ispeed = 0, ospeed = 0;
        ASSERT_EQ(std::sscanf(line, "%u %ld %ld", &baudBits, &ispeed, &ospeed), 3) << line;
        // For 9600 the ordinary constant may be in these bits, so only its two speeds are checked.
        if (rate != 9600) {
            EXPECT_EQ(baudBits, 010000u) << rate; // BOTHER
        }
        EXPECT_EQ(ispeed, rate);
        EXPECT_EQ(ospeed, rate);
    }
}

TEST(SerialPort, OpeningsThatCannotWorkSetTheErrorStatus)
{
    PortRequest request;
    for (long rate : {0L, -9600L}) {
        Simulator sim;
        // The lambda changes a copy, so the shared request keeps its own rate for the opening of
        // the missing device below.
        auto port = OpenTerminalPort(sim.SlavePath(), [&] {
            PortRequest r = request;
            r.baud = rate;
            return r;
        }());
        // A failed opening still returns an object. Callers have to look at ErrorStatus, and reads
        // and writes on it return negative values.
        EXPECT_NE(port->ErrorStatus(), 0) << rate;
        char buffer[4];
        EXPECT_LT(port->Read(buffer, 3, 10), 0);
        EXPECT_LT(port->Write('x', 10), 0);
    }
    auto missing = OpenTerminalPort("/nonexistent/ttyS9", request);
    EXPECT_NE(missing->ErrorStatus(), 0);
    // A port index that the environment sends to a missing device.
    ::setenv("PHONARA_COM4", "/nonexistent/ttyS3", 1);
    // The index counts from 0 and the name from 1, so index 3 looks at PHONARA_COM4.
    EXPECT_EQ(SerialDevicePath(3), "/nonexistent/ttyS3");
    CRS232Ptr held(CreateWindows32Port(3, 9600, 'N', 8, 1, 1, 1, 0, 0, 0));
    ASSERT_NE(held.Get(), nullptr);
    EXPECT_NE(held->ErrorStatus(), 0);
    ::unsetenv("PHONARA_COM4");
    EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS1");
    // The machine's settings may name a device; the environment still goes first.
    auto& machine = platform::SettingsStore::ForScope(platform::SettingsScope::Machine);
    const char* key = "software\\Zerant\\Environmental\\Serial Ports";
    // From here on index 1 has three possible sources: the environment comes first, then this
    // setting, then the default /dev/ttyS1.
    ASSERT_TRUE(machine.Write(key, "COM2", platform::SettingsValue::String("/dev/ttyUSB7")));
    EXPECT_EQ(SerialDevicePath(1), "/dev/ttyUSB7");
    ::setenv("PHONARA_COM2", "/dev/ttyACM0", 1);
    EXPECT_EQ(SerialDevicePath(1), "/dev/ttyACM0");
    ::unsetenv("PHONARA_COM2");
    // The settings store is shared by the whole process, so the key must not stay behind for other
    // tests.
    machine.DeleteKey(key);
}

TEST(SerialPort, AHangUpFailsReadsAtOnce)
{
    Simulator sim;
    sim.Start();
    auto port = OpenOn(sim);
    sim.HangUp();
    auto start = std::chrono::steady_clock::now();
    char buffer[8];
    // A hang-up gives an error of its own, not the time-out, long before the 5 seconds are over.
    // The reads with -1 have no limit and would hang if it went unnoticed.
    int r = port->Read(buffer, 5, 5000);
    EXPECT_LT(r, 0);
    EXPECT_NE(r, RS232_TIMEOUT);
    EXPECT_NE(port->Read(-1), RS232_TIMEOUT);
    EXPECT_LT(port->Read(-1), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(SerialPort, EchoWritesOverAPseudoTerminal)
{
    platform::ManualClock clock;
    platform::ScopedClock scoped(clock);
    Simulator silent;
    Simulator echoing(true);
    // The helper ties the clock to both simulators, so it is created after them and before any
    // port is opened.
    QuietWhenIdle quiet{clock, silent, echoing};
    silent.Start();
    auto port = OpenOn(silent);
    EXPECT_EQ(EchoWriteString(port.get(), "ATZ"), "");
    EXPECT_GE(clock.TickCount(), 500u);
    // The silence was taken once the far end had read what came: the first byte, and only that.
    EXPECT_EQ(silent.Lines()->written.load(), 1u);
    EXPECT_EQ(silent.Received(), "A");

    echoing.Start();
    auto other = OpenOn(echoing);
    // These bytes arrive before any echo and must be skipped as foreign. The echo of "\r" must
    // also come back unchanged: a terminal that turned it into a line feed would break the match.
    echoing.Send("junk");
    EXPECT_EQ(EchoWriteString(other.get(), "ATZ\r"), "ATZ\r");
}

} // namespace
