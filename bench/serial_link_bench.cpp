// The serial link beside plain loops doing the same work, on a pseudo-terminal:
// - 10 MB of data in 500-byte frames from an instrument that answers at once: CSerialLink::Read
//   against a loop that reads each frame from the descriptor, sums it and acknowledges it (with the
//   echo awaited, as the link does);
//   (alternating in the same iterations, both taking the data whole: bench/side_by_side.h);
// - waiting in silence (a frame wait of 10.5 s, a port read of 2 s): the process's CPU time as a
//   share of the wall time (counter cpu_percent), beside a plain poll() of the same 2 s (no ratio: a
//   silent poll uses no processor time to compare with).
#include <benchmark/benchmark.h>

#include "bench/side_by_side.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "comm/serial_link.h"
#include "platform/serial_terminal.h"
#include "tests/comm/sim/scripted_port.h"
#include "tests/comm/sim/simulator.h"

namespace {

constexpr int kFrame = 500;
constexpr int kData = kFrame - 3;
constexpr std::size_t kTotal = 10 * 1000 * 1000;

// The link's settings go to a private folder, not the machine's.
const bool g_settings = [] {
    char folder[] = "/tmp/phonara-bench-XXXXXX";
    if (::mkdtemp(folder))
        ::setenv("PHONARA_MACHINE_SETTINGS_DIR", folder, 1);
    return true;
}();

// Sends full frames of data, the next one as soon as the last was acknowledged (echoing every byte).
class FrameSource : public Simulator {
public:
    FrameSource() : Simulator(true)
    {
        std::string data(kData, '\0');
        for (int i = 0; i < kData; ++i)
            data[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + 3);
        m_frame = MakeFrame(kFrame, data);
    }
    ~FrameSource() override { Stop(); }
    void Begin() { Send(m_frame); }

private:
    void OnByte(std::uint8_t byte) override
    {
        if (byte == LINK_ACK)
            Send(m_frame);
    }
    std::string m_frame;
};

std::unique_ptr<RS232> OpenOn(const Simulator& sim)
{
    PortRequest request;
    request.baud = 115200;
    return std::make_unique<TerminalPort>(sim.SlavePath(), request);
}

// The digest of the first kTotal bytes of the frames' data, as the source sends them.
benchside::Digest Expected()
{
    std::string data(kData, '\0');
    for (int i = 0; i < kData; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + 3);
    benchside::Digest d;
    for (std::size_t at = 0; at < kTotal; at += kData)
        d.Bytes(data.data(), std::min<std::size_t>(kData, kTotal - at));
    return d;
}

void LinkRead10MB(benchside::Run& r)
{
    FrameSource source;
    source.Start();
    auto port = OpenOn(source);
    CSerialLink link;
    link.SetPort(port.get());
    link.SetBlockSize(kFrame);
    link.SetBlockMode(1);
    std::vector<char> buffer(kData * 20 + 1);
    benchside::Digest got;
    source.Begin();
    r.Start();
    std::size_t count = 0;
    while (count < kTotal) {
        if (link.Read(buffer.data(), kData * 20, -1) != 0)
            return r.Fail("read failed");
        const auto n = static_cast<std::size_t>(link.GetLastCount());
        r.Stop();
        got.Bytes(buffer.data(), std::min(n, kTotal - count));
        r.Start();
        count += n;
    }
    benchmark::DoNotOptimize(buffer.data());
    r.Stop();
    port.reset();
    source.Stop();
    if (got != Expected())
        r.Fail("the link did not read the data whole");
}
// Reads exactly count bytes from a descriptor (waiting with poll).
bool ReadFully(int fd, std::uint8_t* buffer, int count)
{
    int got = 0;
    while (got < count) {
        ssize_t n = ::read(fd, buffer + got, static_cast<std::size_t>(count - got));
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return false;
    }
    return true;
}

void PlainFrameLoop10MB(benchside::Run& r)
{
    FrameSource source;
    source.Start();
    auto port = OpenOn(source);
    const int fd = static_cast<TerminalPort*>(port.get())->Descriptor();
    std::vector<std::uint8_t> frame(kFrame);
    std::vector<char> out(kTotal + kFrame);
    source.Begin();
    r.Start();
    std::size_t got = 0;
    while (got < kTotal) {
        if (!ReadFully(fd, frame.data(), kFrame))
            return r.Fail("read failed");
        int n = frame[0] | frame[1] << 8;
        std::uint8_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum = static_cast<std::uint8_t>(sum + frame[static_cast<std::size_t>(2 + i)]);
        if (sum != frame[kFrame - 1])
            return r.Fail("bad sum");
        const std::uint8_t ack = LINK_ACK;
        while (::write(fd, &ack, 1) != 1) {
        }
        std::uint8_t echo = 0;
        if (!ReadFully(fd, &echo, 1) || echo != LINK_ACK)
            return r.Fail("no echo");
        std::memcpy(out.data() + got, frame.data() + 2, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    benchmark::DoNotOptimize(out.data());
    r.Stop();
    port.reset();
    source.Stop();
    if (benchside::Digest().Bytes(out.data(), kTotal) != Expected())
        r.Fail("the plain loop did not read the data whole");
}

// The link's reads beside the plain loop, alternating in the same iterations (bench/side_by_side.h);
// both must take the data whole. Processor time of the reading thread: both wait for the same source.
void BM_LinkRead10MBAgainstPlainFrameLoop(benchmark::State& state)
{
    // 10 MB of frames summed and acknowledged.
    benchside::SideBySide times(benchside::FloorMs(static_cast<double>(kTotal)));
    benchside::Compare(state, times, LinkRead10MB, PlainFrameLoop10MB);
    times.Report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a silent wait and reports the CPU time the process used as a share of the wall time.
template <class Wait> void MeasureSilence(benchmark::State& state, Wait wait)
{
    Simulator silent;
    silent.Start();
    auto port = OpenOn(silent);
    for (auto _ : state) {
        double cpu = CpuSeconds();
        auto start = std::chrono::steady_clock::now();
        wait(*port, silent);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu) / wall;
        state.counters["wall_s"] = wall;
    }
}

void BM_SilentFrameWait(benchmark::State& state)
{
    MeasureSilence(state, [](RS232& port, Simulator&) {
        CSerialLink link;
        link.SetTimeOut(10000);
        link.SetReTransTimeOut(1500);
        link.SetPort(&port);
        link.SetBlockMode(1);
        char buffer[8];
        link.Read(buffer, 4, -1); // seven silent reads, then the abort (whose echo is waited for)
    });
}

void BM_SilentPortRead(benchmark::State& state)
{
    MeasureSilence(state, [](RS232& port, Simulator&) {
        char buffer[8];
        port.Read(buffer, 4, 2000);
    });
}

void BM_SilentPlainPoll(benchmark::State& state)
{
    MeasureSilence(state, [](RS232& port, Simulator&) {
        pollfd p{static_cast<TerminalPort&>(port).Descriptor(), POLLIN, 0};
        ::poll(&p, 1, 2000);
    });
}

} // namespace

BENCHMARK(BM_LinkRead10MBAgainstPlainFrameLoop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SilentFrameWait)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SilentPortRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SilentPlainPoll)->Unit(benchmark::kMillisecond)->Iterations(1);
