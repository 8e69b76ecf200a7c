// phonara-recorder: the program's recorder process. It talks to the program over the socket it was
// given as descriptor 3 (or --fd N), captures continuously in the format it is told, keeps the recent
// seconds keyed by calendar second, writes chosen seconds into wave files and posts levels, new file
// names and fatal errors back. It ends when the program closes the socket.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/recorder/capture.h"
#include "sound/recorder_protocol.h"
#include "platform/process_start.h"

using namespace recorder;

namespace {

// Two threads share this object: Run handles the program's frames on the main thread, and
// CaptureLoop brings in samples on m_capture. They meet under m_mutex: file work waits in m_ops
// until the seconds it needs are in m_seconds, and both threads call Drain to move it on. Drain
// and the methods ending in Locked need m_mutex held by the caller. PostFatal, Start and Stop take
// it themselves and must be called without it.
class Server {
public:
    explicit Server(int fd) : m_fd(fd) {}
    int Run();

private:
    void Send(const Frame& frame);
    void Post(int window, int message, std::int32_t wParam, std::int32_t lParam);
    void PostFatal(int code);
    void Handle(const Frame& frame);
    void Start(int rate, int bits, int channels);
    void Stop();
    void CaptureLoop();
    void TakeFrames(const std::int16_t* samples, long frames);
    // Writes the queued file work whose seconds are at hand (all of it once capture has ended).
    void Drain();
    void OpenFileLocked(std::int64_t first, std::int64_t nameTime);
    void AppendLocked(std::int64_t second);
    void CloseFileLocked();

    // One piece of queued file work; kind is the frame's kOpenFile, kAppendSecond or kCloseFile.
    // An append uses second, counted from the epoch; an opening takes the file's name from
    // nameTime.
    struct Op {
        int kind;
        std::int64_t second;
        std::int64_t nameTime;
    };

    int m_fd;
    // Held for a whole frame, so that frames sent by the two threads do not mix on the socket.
    std::mutex m_sendMutex;
    std::mutex m_mutex;
    int m_dataWindow = 0, m_dataMessage = 0, m_errorWindow = 0, m_errorMessage = 0;
    std::string m_path, m_extension = "WAV";
    std::vector<std::int32_t> m_options;
    // Bytes of samples between two level messages; with 0 or less none are sent.
    std::int64_t m_updateSize = 0;
    int m_rate = 0, m_bits = 16, m_channels = 0;
    std::size_t m_bytesPerSecond = 0;

    std::thread m_capture;
    std::atomic<bool> m_stopCapture{false};
    bool m_capturing = false;      // the capture thread runs
    bool m_captureEnded = true;    // no more seconds will come
    // The complete recent seconds by their number since the epoch, m_bytesPerSecond bytes each.
    std::map<std::int64_t, std::vector<std::uint8_t>> m_seconds;
    // The second m_current is being filled for; it enters m_seconds only when full.
    std::int64_t m_currentSecond = 0;
    std::vector<std::uint8_t> m_current;
    bool m_anchored = false;
    std::int64_t m_updateBytes = 0;
    int m_peak[2] = {0, 0};

    std::deque<Op> m_ops;
    int m_file = -1;
    // Sample bytes in the open file after its 44-byte header, counted in whole seconds.
    std::uint32_t m_dataBytes = 0;
    bool m_fileFailed = false;
};

// A write may take only part of a frame, so the loop goes on with the rest. On an error the frame
// is dropped without notice to the caller.
void Server::Send(const Frame& frame)
{
    const std::string bytes = EncodeFrame(frame);
    std::lock_guard lock(m_sendMutex);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// A window or message of 0 means that no receiver is set; kReleaseWindow zeroes the window to stop
// its messages.
void Server::Post(int window, int message, std::int32_t wParam, std::int32_t lParam)
{
    if (window == 0 || message == 0)
        return;
    Send({kPost, {window, message, wParam, lParam}, {}});
}

// Copies the target under m_mutex and posts after letting it go. The mutex is not recursive, so a
// caller holding it would deadlock.
void Server::PostFatal(int code)
{
    int window, message;
    {
        std::lock_guard lock(m_mutex);
        window = m_errorWindow;
        message = m_errorMessage;
    }
    Post(window, message, code, 0);
}

// One read may bring part of a frame or several, so the inner loop handles every complete one
// before reading on. The socket's end, a read error or a malformed stream leads to the orderly
// finish below.
int Server::Run()
{
    Send({kHello, {1}, {}});
    FrameReader reader;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reader.Feed(buffer, static_cast<std::size_t>(n));
        while (auto frame = reader.Next())
            Handle(*frame);
        if (reader.Bad())
            break;
    }
    // Comes before the lock, since Stop takes m_mutex itself.
    Stop();
    std::lock_guard lock(m_mutex);
    m_captureEnded = true;
    Drain();
    CloseFileLocked();
    return 0;
}

void Server::Handle(const Frame& frame)
{
    // Integers missing from a frame read as 0.
    auto arg = [&](std::size_t i) -> std::int32_t { return i < frame.ints.size() ? frame.ints[i] : 0; };
    switch (frame.kind) {
    case kSoundFileExtension:
    case kRecordingPath: {
        // With an integer the property is asked for, else it is set.
        std::string held;
        {
            std::lock_guard lock(m_mutex);
            std::string& property = frame.kind == kSoundFileExtension ? m_extension : m_path;
            if (frame.ints.empty())
                property = frame.text;
            else
                held = property;
        }
        if (!frame.ints.empty())
            Send({kReply, {}, held});
        break;
    }
    case kSetOptions: {
        std::lock_guard lock(m_mutex);
        m_options = frame.ints;
        break;
    }
    case kSetUpdateSize: {
        std::lock_guard lock(m_mutex);
        m_updateSize = arg(0);
        break;
    }
    case kSetDataWindow: {
        std::lock_guard lock(m_mutex);
        m_dataWindow = arg(0);
        m_dataMessage = arg(1);
        break;
    }
    case kSetErrorWindow: {
        std::lock_guard lock(m_mutex);
        m_errorWindow = arg(0);
        m_errorMessage = arg(1);
        break;
    }
    case kReleaseWindow: {
        std::lock_guard lock(m_mutex);
        if (m_dataWindow == arg(0))
            m_dataWindow = 0;
        if (m_errorWindow == arg(0))
            m_errorWindow = 0;
        break;
    }
    case kStartRecorder:
        Start(arg(0), arg(1), arg(2));
        break;
    case kStopRecorder:
        Stop();
        break;
    // File work joins the queue even when it could run at once, which keeps it in the order of
    // arrival; Drain then does what is possible now.
    case kOpenFile:
    case kAppendSecond:
    case kCloseFile: {
        std::lock_guard lock(m_mutex);
        m_ops.push_back({frame.kind, arg(0), arg(1)});
        Drain();
        break;
    }
    // An append still waiting for its second keeps the answer at 0, as does a running capture.
    case kCanRelease: {
        bool ready;
        {
            std::lock_guard lock(m_mutex);
            ready = !m_capturing && m_ops.empty();
        }
        Send({kReply, {ready ? 1 : 0}, {}});
        break;
    }
    default:
        break;
    }
}

// Stop joins an earlier capture first; assigning to a std::thread that is still joinable would end
// the process. The state is reset before the thread is made, and the new thread waits for m_mutex
// in CaptureLoop until this method lets it go.
void Server::Start(int rate, int bits, int channels)
{
    Stop();
    std::lock_guard lock(m_mutex);
    m_rate = rate;
    m_bits = bits;
    m_channels = channels;
    // Samples take 2 bytes each: 44100 Hz in stereo gives 44100 x 2 x 2 = 176400.
    m_bytesPerSecond = static_cast<std::size_t>(rate) * static_cast<std::size_t>(channels) * 2;
    m_seconds.clear();
    m_current.clear();
    m_anchored = false;
    m_updateBytes = 0;
    m_peak[0] = m_peak[1] = 0;
    m_stopCapture = false;
    m_capturing = true;
    m_captureEnded = false;
    m_capture = std::thread([this] { CaptureLoop(); });
}

// The join must come before the lock: the capture thread takes m_mutex in TakeFrames and could not
// finish while it is held here. With m_captureEnded set, Drain no longer waits for any second and
// works off the queue.
void Server::Stop()
{
    m_stopCapture = true;
    if (m_capture.joinable())
        m_capture.join();
    std::lock_guard lock(m_mutex);
    m_capturing = false;
    m_captureEnded = true;
    Drain();
}

// The body of the capture thread. The device is a local, so its destructor closes it on each way
// out. When it does not open or fails, the capture is marked as ended and the queue drained before
// the fatal code is posted; otherwise appends would wait for seconds that never come.
void Server::CaptureLoop()
{
    CaptureDevice device;
    int rate, bits, channels;
    {
        std::lock_guard lock(m_mutex);
        rate = m_rate;
        bits = m_bits;
        channels = m_channels;
    }
    if (int code = device.Open(rate, bits, channels)) {
        {
            std::lock_guard lock(m_mutex);
            m_capturing = false;
            m_captureEnded = true;
            Drain();
        }
        PostFatal(code);
        return;
    }
    // A fiftieth of a second, 44100 / 50 = 882 frames or 20 ms, and at least one frame for rates
    // below 50.
    const long chunk = std::max(1, rate / 50);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(chunk * channels));
    while (!m_stopCapture) {
        long n = device.Read(samples.data(), chunk);
        if (n < 0) {
            {
                std::lock_guard lock(m_mutex);
                m_capturing = false;
                m_captureEnded = true;
                Drain();
            }
            PostFatal(kDeviceFailed);
            return;
        }
        if (n > 0)
            TakeFrames(samples.data(), n);
    }
}

// Adds the frames to the current second, moves full seconds to m_seconds and lets Drain write what
// waited for them. Levels are gathered under m_mutex but posted after it is released, so that a
// slow socket does not hold up Handle.
void Server::TakeFrames(const std::int16_t* samples, long frames)
{
    std::vector<std::array<std::int32_t, 2>> levels;
    int window = 0, message = 0;
    {
        std::lock_guard lock(m_mutex);
        const std::size_t frameBytes = static_cast<std::size_t>(m_channels) * 2;
        if (!m_anchored) {
            // The first frame read was captured about now minus what was read; the second it falls
            // into is padded with silence in front, so every second holds exactly rate frames.
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            // 882 frames at 44100 Hz began 882 x 1000 / 44100 = 20 ms ago.
            const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() -
                                    frames * 1000 / m_rate;
            m_currentSecond = ms / 1000;
            // A start 250 ms into a second at 44100 Hz puts 11025 silent frames in front. Rounding
            // to whole frames before multiplying by frameBytes keeps the channels aligned. After
            // this, seconds advance by counted frames; the clock is not read again until the next
            // Start.
            m_current.assign(static_cast<std::size_t>((ms % 1000) * m_rate / 1000) * frameBytes, 0);
            m_anchored = true;
        }
        for (long f = 0; f < frames; ++f) {
            const std::int16_t* frame = samples + f * m_channels;
            for (int c = 0; c < m_channels; ++c) {
                const int v = std::abs(static_cast<int>(frame[c]));
                m_peak[c] = std::max(m_peak[c], v);
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame);
            m_current.insert(m_current.end(), bytes, bytes + frameBytes);
            if (m_current.size() >= m_bytesPerSecond) {
                m_seconds[m_currentSecond] = std::move(m_current);
                // The contents of a moved-from vector are unspecified, so it is cleared before it
                // is filled again.
                m_current.clear();
                m_current.reserve(m_bytesPerSecond);
                ++m_currentSecond;
                // Leaves at most kKeptSeconds complete seconds, the last one being m_currentSecond
                // - 1.
                while (!m_seconds.empty() && m_seconds.begin()->first < m_currentSecond - kKeptSeconds)
                    m_seconds.erase(m_seconds.begin());
            }
            m_updateBytes += static_cast<std::int64_t>(frameBytes);
            // With an update size of 17640, stereo at 44100 Hz gives one level every 4410 frames,
            // a tenth of a second.
            if (m_updateSize > 0 && m_updateBytes >= m_updateSize) {
                levels.push_back({m_peak[0], m_channels > 1 ? m_peak[1] : 0});
                m_updateBytes = 0;
                m_peak[0] = m_peak[1] = 0;
            }
        }
        Drain();
        window = m_dataWindow;
        message = m_dataMessage;
    }
    for (const auto& level : levels)
        Post(window, message, level[0], level[1]);
}

// Works strictly from the front: an append whose second is not complete holds back everything
// behind it, so a queued closing cannot overtake the file's last seconds.
void Server::Drain()
{
    while (!m_ops.empty()) {
        const Op op = m_ops.front();
        // While second 100 is being captured, an append of 99 runs and one of 100 or later waits.
        // Before the first frames arrive every append waits.
        if (op.kind == kAppendSecond && !m_captureEnded && (!m_anchored || op.second >= m_currentSecond))
            return; // that second is still being captured
        // Popped before it runs, because the helpers can release m_mutex while they post, and the
        // other thread would then find the same work at the front again.
        m_ops.pop_front();
        if (op.kind == kOpenFile) {
            OpenFileLocked(op.second, op.nameTime);
        } else if (op.kind == kAppendSecond) {
            AppendLocked(op.second);
        } else {
            CloseFileLocked();
        }
    }
}

// Starts a file whose header gives a data size of 0; AppendLocked raises it with each second.
// After a failure m_file is -1 and the appends that follow are skipped. m_mutex is let go around
// Post, whose socket write can block, and must be taken again before returning, since the caller's
// lock_guard unlocks it.
void Server::OpenFileLocked(std::int64_t first, std::int64_t nameTime)
{
    CloseFileLocked();
    m_fileFailed = false;
    std::string folder = m_path;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const std::string name = folder + RecordingFileName(static_cast<std::time_t>(nameTime), m_extension);
    // Only a file this recorder makes is written: a name that is taken (a file, a link) stays as it
    // is and nothing is recorded; the program names the file it shows.
    m_file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // errno is looked at before a further call can change it.
    const bool taken = m_file < 0 && errno == EEXIST;
    m_dataBytes = 0;
    const std::string header = WaveHeader(m_rate, 16, m_channels, 0);
    if (m_file < 0 || ::write(m_file, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
        if (m_file >= 0)
            ::close(m_file);
        m_file = -1;
        m_fileFailed = true;
        const int window = m_errorWindow, message = m_errorMessage;
        m_mutex.unlock();
        Post(window, message, taken ? kFileExists : kFileNotWritten, 0);
        m_mutex.lock();
        return;
    }
    // The option at index 5 asks for the new file's name time to be posted; a shorter list counts
    // as off.
    if (m_options.size() > 5 && m_options[5] != 0) {
        const int window = m_dataWindow;
        m_mutex.unlock();
        Post(window, WM_NEWFILENAME, static_cast<std::int32_t>(nameTime), 0);
        m_mutex.lock();
    }
}

// Writes one second behind those already in the file and then brings the header up to date.
// Without an open file the append is dropped.
void Server::AppendLocked(std::int64_t second)
{
    if (m_file < 0)
        return;
    auto it = m_seconds.find(second);
    static const std::vector<std::uint8_t> none;
    std::vector<std::uint8_t> silence;
    const std::vector<std::uint8_t>* data = &none;
    if (it != m_seconds.end()) {
        data = &it->second;
    } else {
        // A second that was never captured (before the capture began, or already dropped) is silence.
        silence.assign(m_bytesPerSecond, 0);
        data = &silence;
    }
    // Summed in 64 bits, so it cannot wrap. The RIFF size is the data size plus 36, and 0xFFFFFFD0
    // + 36 = 0xFFFFFFF4 still fits in 32 bits.
    if (static_cast<std::uint64_t>(m_dataBytes) + data->size() > 0xFFFFFFD0u)
        return; // the header's sizes cannot count further
    std::size_t done = 0;
    while (done < data->size()) {
        // The place is computed from m_dataBytes, not taken from the file position: with 176400
        // bytes a second, the third second begins at 44 + 352800 = 352844.
        ssize_t n = ::pwrite(m_file, data->data() + done, data->size() - done,
                             static_cast<off_t>(44 + m_dataBytes + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done < data->size()) {
        // Disk full or failing: the file keeps the whole seconds written before, with sizes to match.
        if (::ftruncate(m_file, static_cast<off_t>(44 + m_dataBytes)) != 0) {
        }
        ::close(m_file);
        m_file = -1;
        m_fileFailed = true;
        const int window = m_errorWindow, message = m_errorMessage;
        m_mutex.unlock();
        Post(window, message, kFileNotWritten, 0);
        m_mutex.lock();
        return;
    }
    // Raised only after the whole second is written, so the truncation above cuts back to the end
    // of the last complete second.
    m_dataBytes += static_cast<std::uint32_t>(data->size());
    // The sizes follow every second, so the file is whole whenever this process stops.
    const std::string header = WaveHeader(m_rate, 16, m_channels, m_dataBytes);
    if (::pwrite(m_file, header.data() + 4, 4, 4) != 4 || ::pwrite(m_file, header.data() + 40, 4, 40) != 4) {
    }
}

// Does nothing without an open file, so OpenFileLocked and Run call it without asking first.
void Server::CloseFileLocked()
{
    if (m_file >= 0) {
        ::fsync(m_file);
        ::close(m_file);
        m_file = -1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: the standard descriptors open, and a file that may grow no further
    // is a failed write, not the end of the process.
    if (!platform::PrepareProcess())
        return 2;
    int fd = 3;
    // A final --fd without a number is ignored; of several, the last counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--fd") == 0)
            fd = std::atoi(argv[i + 1]);
    // Ends with the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A write to a closed socket then fails in Send instead of ending the process, and Run can
    // still finish the open file.
    std::signal(SIGPIPE, SIG_IGN);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return 2;
    Server server(fd);
    return server.Run();
}
