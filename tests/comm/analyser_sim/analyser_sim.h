// A simulated 6150 analyser: its command set over a byte stream, a small file system on C: (and
// optionally A:), and faults to switch on. FakeAnalyserChannel runs it behind the routines' channel
// on the pinned clock: a read that finds too few bytes takes its whole time-out.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "comm/analyser6150.h"
#include "platform/clock.h"
#include "tests/comm/sim/simulator.h"
#include <mutex>

struct AnalyserSim {
    // Folders ("C:\DATA") and the files in them (name → content).
    std::map<std::string, std::map<std::string, std::string>> folders;
    std::string cwd = "C:\\DATA\\MEAS1";
    std::string pathAnswer = ":SE:M_PAT \"C:\\DATA\\MEAS1\"\n";
    bool measuring = false;
    bool answersState = true;     // answers ":M:S?"
    int stateWithheld = 0;        // this many ":M:S?" go unanswered before it answers
    bool answersModule = true;    // answers ":Sy:A:A?" with "QM4945"
    int frameLength = 500;        // the answer to the frame-length query
    std::map<std::string, std::string> trailers; // file name → trailer to send instead of the sum
    std::map<std::string, std::string> lineAnswers; // file name → a text line in place of the block
    std::map<std::string, std::string> listingHeads; // folder → raw entries before its files
    std::map<std::string, std::string> listings;     // folder → the directory answer to send for it

    std::vector<std::string> received; // each command line with its line feed, each 0x03 and each 13
    std::string out;                   // what it sends, not yet read
    bool restarted = false;
    // Sound recording: the mode (on at the meter), the answers to the start-and-delay and
    // marked-sounds queries, the pause, and whether ":ERR?" finds the meter paused by its user.
    bool soundRecording = true;
    std::string startDelayAnswer = ":SO:R_S_D 0,0\n";
    std::string markerAnswer = ":SO:R_M_T \n";
    bool paused = false;
    bool pausedByUser = true;
    bool framed = false;

    void Feed(std::string_view bytes);
    void AddFile(const std::string& folder, const std::string& name, const std::string& content);
    static std::string Block(const std::string& content);

private:
    std::string m_line;
    void Command(const std::string& line);
    std::string Resolve(const std::string& path) const;
};

// A file body as the analyser writes its files.
std::string AnalyserFile(const std::string& body);

class FakeAnalyserChannel : public CAnalyserChannel {
public:
    explicit FakeAnalyserChannel(AnalyserSim& sim, platform::ManualClock& clock) : m_sim(sim), m_clock(clock) {}
    bool echoes = true;
    std::string unechoed; // a command that reaches the analyser but whose echo never comes back
    bool dcd = false;
    int refusedPerRead = 0; // frames the link counts as refused and sent again, at each read
    bool dtr = true;
    int blockMode = 0, blockSize = 500;
    std::string raw; // what was written unframed and unchecked
    std::deque<std::string> rawAnswers; // the modem's answers to raw writes, one per write

    std::string Send(std::string_view text) override;
    int Read(char* buffer, int count, int timeout) override;
    int ReadUntil(char* buffer, int size, int timeout, const char* terminator) override;
    void FlushInput() override { m_sim.out.clear(); }
    void FlushOutput() override {}
    int CheckOverrun() override { return 0; }
    void Reattach() override { m_errors = 0; }
    int GetErrorCount() override { return m_errors; }
    void SetBlockSize(int length) override { blockSize = length; }
    void SetBlockMode(int on) override { blockMode = on; }
    bool IsBlockMode() override { return blockMode != 0; }
    void SetDTR(int on) override { dtr = on != 0; }
    int RawWrite(std::string_view bytes) override;
    int RawReadUntil(std::string& text, int size, int timeout, const char* terminator) override;
    int RawRead(std::string& text, int count, int timeout) override;
    void RawFlushInput() override { m_rawIn.clear(); }
    bool GetDCD() override { return dcd; }

private:
    AnalyserSim& m_sim;
    platform::ManualClock& m_clock;
    int m_errors = 0;
    std::string m_rawIn;
};

// The analyser (optionally behind an AT modem) on the master end of a pseudo-terminal: it echoes
// what it gets, answers through AnalyserSim, and frames its answers once framing is switched on,
// sending each frame when the one before was acknowledged.
class AnalyserPtySim : public Simulator {
public:
    explicit AnalyserPtySim(bool behindModem = false, bool answerCall = true);
    ~AnalyserPtySim() override;
    // The analyser; lock while the simulator may run.
    std::mutex mutex;
    AnalyserSim engine;
    // The modem's command lines, as received.
    std::vector<std::string> modemLines;
    int acknowledged = 0, refused = 0;
    // Frames still sent before the analyser goes silent (a line that drops); below 0: never.
    int framesBeforeSilence = -1;
    // Frames still sent with a wrong check byte (each one the program refuses and gets again).
    int garbledFrames = 0;

private:
    void OnByte(std::uint8_t byte) override;
    void SendFrame();
    void DropPending();
    bool m_commandMode;
    bool m_answerCall;
    std::string m_line;
    std::string m_pending; // framed data, sent up to m_sent
    std::size_t m_sent = 0;
    std::string m_frame;   // the frame sent last, awaiting its answer
};
