// CRecorderDispatch: the program's side of its recorder process (phonara-recorder). CreateDispatch
// starts the process with one end of a local socket; each member sends one frame. The process's
// posted messages reach the poster from a reader thread; when the process ends, hangs up or sends
// something that is no frame while it is held, the error window gets the fatal error 6.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sound/recorder_protocol.h"

class CRecorderDispatch {
public:
    // Delivers a posted message (window, message, wParam, lParam); called on the reader thread.
    using Poster = std::function<void(std::int32_t, unsigned, std::int32_t, std::int32_t)>;

    CRecorderDispatch() = default;
    virtual ~CRecorderDispatch();
    CRecorderDispatch(const CRecorderDispatch&) = delete;
    CRecorderDispatch& operator=(const CRecorderDispatch&) = delete;

    // The recorder program: $PHONARA_RECORDER, else phonara-recorder beside this program, else the
    // one found on the search path. $PHONARA_RECORDER is taken only when the file and every folder
    // above it are root's or this user's and closed to others for writing: otherwise none (empty),
    // with a sentence naming it in *refused.
    static std::string ServerProgram(std::string* refused = nullptr);

    // Starts the recorder process; false when it cannot be started or does not greet within 5 s.
    virtual bool CreateDispatch();
    // Whether a recorder process is held.
    virtual bool IsHeld() const { return m_pid > 0; }
    // Lets the process go: closes the socket, waits up to 2 s for it to end, then kills it.
    virtual void ReleaseDispatch();
    virtual void SetPoster(Poster poster);

    virtual void SoundFileExtension(const std::string& extension);
    // The property gets: what the process holds; empty when it does not answer within 1 s.
    virtual std::string SoundFileExtension();
    virtual std::string RecordingPath();
    virtual void StartRecorder(int samplesPerSecond, int bitsPerSample, int channels);
    virtual void SetOptions(int a, int b, int c, int d, int e, int f, int g);
    virtual void SetUpdateSize(int bytes, int reserved);
    virtual void StopRecorder();
    virtual void SetDataWindow(std::int32_t window, std::int32_t message);
    virtual void ReleaseWindow(std::int32_t window);
    virtual void CloseFile(std::int64_t second);
    virtual void OpenFile(std::int64_t firstSecond, std::int64_t nameTime);
    virtual void AppendSecond(std::int64_t second);
    // Sets flag non-zero once the process may be released; an answer not within 1 s leaves it 0.
    virtual void CanRelease(std::int32_t& flag);
    virtual void RecordingPath(const std::string& folder);
    virtual void SetErrorWindow(std::int32_t window, std::int32_t message);

    pid_t Pid() const { return m_pid; }

private:
    void Send(const recorder::Frame& frame);
    void ReadLoop();
    std::string AskText(std::uint16_t member);
    void Deliver(std::int32_t window, unsigned message, std::int32_t wParam, std::int32_t lParam);

    int m_fd = -1;
    pid_t m_pid = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Poster m_poster;
    bool m_greeted = false;
    bool m_releasing = false;
    bool m_lost = false;
    std::optional<std::int32_t> m_reply;
    std::optional<std::string> m_textReply;
    std::int32_t m_errorWindow = 0, m_errorMessage = 0;
};
