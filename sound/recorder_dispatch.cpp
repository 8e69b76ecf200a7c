/*
 * Runs the recorder as a child process and exchanges frames with it over a socket pair.
 * CreateDispatch spawns it and starts a reader thread, which decodes incoming bytes, stores
 * greetings and replies under m_mutex and wakes waiters through m_changed. Commands go out through
 * Send without waiting; the property gets and CanRelease clear a reply slot, send, then wait for
 * the reader to fill it. Letting go has a fixed order: shut the socket down, join the reader,
 * close the descriptor, reap the child.
 */
#include "sound/recorder_dispatch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/folder_handles.h"
#include "platform/prompts.h"

extern char** environ;

using namespace recorder;

// Destroying a joinable std::thread ends the program, so the reader must be joined here. In a
// destructor this runs the class's own ReleaseDispatch, not an override.
CRecorderDispatch::~CRecorderDispatch() { ReleaseDispatch(); }

std::string CRecorderDispatch::ServerProgram(std::string* refused)
{
    // An empty variable counts as unset. A refused one does not fall through to the other
    // candidates.
    if (const char* env = std::getenv("PHONARA_RECORDER"); env && *env) {
        // Another user's program is never started, nor one that another user could replace.
        std::string why;
        if (auto program = platform::FileOnlyTrustedUsersChange(env, &why))
            return program->string();
        if (refused)
            *refused = "The recorder program \"" + std::string(env) + "\" is not started: " + why + ".";
        return {};
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / "phonara-recorder";
        if (std::filesystem::exists(beside, ec))
            return beside.string();
    }
    // With no slash in the name, posix_spawnp looks it up in PATH.
    return "phonara-recorder";
}

bool CRecorderDispatch::CreateDispatch()
{
    // Assigning to a joinable m_reader would end the program, so a held process goes first. Its
    // poster goes with it and must be set again.
    ReleaseDispatch();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    std::string refused;
    const std::string program = ServerProgram(&refused);
    if (program.empty()) {
        ::close(fds[0]);
        ::close(fds[1]);
        platform::CurrentPrompts().MessageBox(refused, "", platform::MB_OK | platform::MB_ICONSTOP);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both ends are close-on-exec, but the duplicate at descriptor 3 is not, so it stays open in
    // the recorder.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    // The parent's copy of fds[1] must be closed too, or recv would not see end of stream when the
    // process exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    m_fd = fds[0];
    m_pid = pid;
    {
        std::lock_guard lock(m_mutex);
        // The error window is forgotten along with the old state, so SetErrorWindow has to follow
        // each start.
        m_greeted = m_releasing = m_lost = false;
        m_reply.reset();
        m_errorWindow = m_errorMessage = 0;
    }
    m_reader = std::thread([this] { ReadLoop(); });
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_greeted || m_lost; }) || !m_greeted) {
        // ReleaseDispatch locks m_mutex and joins a reader that locks it as well; keeping the lock
        // would deadlock.
        lock.unlock();
        ReleaseDispatch();
        return false;
    }
    return true;
}

void CRecorderDispatch::ReleaseDispatch()
{
    if (m_pid <= 0 && m_fd < 0)
        return;
    {
        // Deliver holds the same mutex during a poster call, so after this block none is running
        // and none can start.
        std::lock_guard lock(m_mutex);
        m_releasing = true;
        m_poster = nullptr;
    }
    // Shutdown wakes the reader's blocking recv. Closing waits for the join, so the reader cannot
    // use a descriptor number that was handed out again.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_pid > 0) {
        // The process ends when its socket closes; one that hangs is killed after 2 s.
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                ended = true;
            else
                ::usleep(10000);
        }
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
}

void CRecorderDispatch::SetPoster(Poster poster)
{
    std::lock_guard lock(m_mutex);
    m_poster = std::move(poster);
}

void CRecorderDispatch::Send(const Frame& frame)
{
    if (m_fd < 0)
        return;
    const std::string bytes = EncodeFrame(frame);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One call may take only part of a frame, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of SIGPIPE. No lock is taken, so frames must not be sent from two
        // threads at once.
        ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// The poster runs with m_mutex held, so it must not call back into a member that takes that lock.
void CRecorderDispatch::Deliver(std::int32_t window, unsigned message, std::int32_t wParam, std::int32_t lParam)
{
    std::lock_guard lock(m_mutex);
    if (m_poster && !m_releasing)
        m_poster(window, message, wParam, lParam);
}

void CRecorderDispatch::ReadLoop()
{
    FrameReader reader;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        reader.Feed(buffer, static_cast<std::size_t>(n));
        while (auto frame = reader.Next()) {
            if (frame->kind == kHello) {
                std::lock_guard lock(m_mutex);
                m_greeted = true;
                m_changed.notify_all();
            } else if (frame->kind == kReply && !frame->ints.empty()) {
                std::lock_guard lock(m_mutex);
                m_reply = frame->ints[0];
                m_changed.notify_all();
            } else if (frame->kind == kReply) {
                // A reply without integers is a text answer, even an empty one, which still ends
                // the wait in AskText.
                std::lock_guard lock(m_mutex);
                m_textReply = frame->text;
                m_changed.notify_all();
            } else if (frame->kind == kPost && frame->ints.size() == 4) {
                Deliver(frame->ints[0], static_cast<unsigned>(frame->ints[1]), frame->ints[2], frame->ints[3]);
            }
        }
        if (reader.Bad())
            break;
    }
    // The process is gone, hung up or talks nonsense: unless it is being let go, that is fatal.
    std::int32_t window, message;
    bool report;
    {
        std::lock_guard lock(m_mutex);
        m_lost = true;
        m_changed.notify_all();
        // A loss before the greeting is not posted: CreateDispatch wakes on m_lost and returns
        // false instead.
        report = m_greeted && !m_releasing;
        window = m_errorWindow;
        message = m_errorMessage;
    }
    ::shutdown(m_fd, SHUT_RDWR);
    if (report && message != 0)
        Deliver(window, static_cast<unsigned>(message), kRecorderLost, 0);
}

void CRecorderDispatch::SoundFileExtension(const std::string& extension)
{
    // FrameReader treats a text above kMaxString as a bad stream, so a 5000-byte string goes out
    // as its first 4096 bytes.
    Send({kSoundFileExtension, {}, extension.substr(0, kMaxString)});
}
std::string CRecorderDispatch::SoundFileExtension()
{
    return AskText(kSoundFileExtension);
}
std::string CRecorderDispatch::RecordingPath()
{
    return AskText(kRecordingPath);
}

// A property get: the member with one integer and no text; the answer is a reply with the text.
std::string CRecorderDispatch::AskText(std::uint16_t member)
{
    if (m_fd < 0)
        return {};
    {
        // Clearing must come before Send, or a quick answer could be wiped and the wait would time
        // out.
        std::lock_guard lock(m_mutex);
        m_textReply.reset();
    }
    Send({member, {0}, {}});
    std::unique_lock lock(m_mutex);
    if (m_changed.wait_for(lock, std::chrono::seconds(1),
                           [this] { return m_textReply.has_value() || m_lost; }) &&
        m_textReply)
        return *m_textReply;
    return {};
}

void CRecorderDispatch::StartRecorder(int samplesPerSecond, int bitsPerSample, int channels)
{
    Send({kStartRecorder, {samplesPerSecond, bitsPerSample, channels}, {}});
}
void CRecorderDispatch::SetOptions(int a, int b, int c, int d, int e, int f, int g)
{
    Send({kSetOptions, {a, b, c, d, e, f, g}, {}});
}
void CRecorderDispatch::SetUpdateSize(int bytes, int reserved) { Send({kSetUpdateSize, {bytes, reserved}, {}}); }
void CRecorderDispatch::StopRecorder() { Send({kStopRecorder, {}, {}}); }
void CRecorderDispatch::SetDataWindow(std::int32_t window, std::int32_t message)
{
    Send({kSetDataWindow, {window, message}, {}});
}
void CRecorderDispatch::ReleaseWindow(std::int32_t window)
{
    {
        // Forgetting the window here keeps a later loss from being posted to it.
        std::lock_guard lock(m_mutex);
        if (m_errorWindow == window)
            m_errorWindow = m_errorMessage = 0;
    }
    Send({kReleaseWindow, {window}, {}});
}
void CRecorderDispatch::CloseFile(std::int64_t second) { Send({kCloseFile, {static_cast<std::int32_t>(second)}, {}}); }
void CRecorderDispatch::OpenFile(std::int64_t firstSecond, std::int64_t nameTime)
{
    Send({kOpenFile, {static_cast<std::int32_t>(firstSecond), static_cast<std::int32_t>(nameTime)}, {}});
}
void CRecorderDispatch::AppendSecond(std::int64_t second)
{
    Send({kAppendSecond, {static_cast<std::int32_t>(second)}, {}});
}
// Without an answer the flag keeps the caller's value, so the caller sets it to 0 beforehand.
void CRecorderDispatch::CanRelease(std::int32_t& flag)
{
    if (m_fd < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_reply.reset();
    }
    Send({kCanRelease, {}, {}});
    std::unique_lock lock(m_mutex);
    if (m_changed.wait_for(lock, std::chrono::seconds(1), [this] { return m_reply.has_value() || m_lost; }) &&
        m_reply)
        flag = *m_reply;
}
void CRecorderDispatch::RecordingPath(const std::string& folder)
{
    Send({kRecordingPath, {}, folder.substr(0, kMaxString)});
}
void CRecorderDispatch::SetErrorWindow(std::int32_t window, std::int32_t message)
{
    bool lost;
    {
        std::lock_guard lock(m_mutex);
        m_errorWindow = window;
        m_errorMessage = message;
        // ReadLoop sets m_lost and reads the error window under this same lock, so a loss around
        // this call is seen by one side or the other. When seen here, the poster runs on the
        // caller's thread.
        lost = m_lost && m_greeted && !m_releasing;
    }
    Send({kSetErrorWindow, {window, message}, {}});
    // A recorder already lost by now is reported to the window at once.
    if (lost && message != 0)
        Deliver(window, static_cast<unsigned>(message), kRecorderLost, 0);
}
