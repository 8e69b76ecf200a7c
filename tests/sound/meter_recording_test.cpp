// The recorder's work without its window: hand recording, levels, free space, fatal errors, and the
// meter dialogue with the simulated 6118 and 6150 on scripted ports, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "convert/convert_6118.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sound/recorder_session.h"
#include "tests/comm/analyser_sim/analyser_sim.h"
#include "tests/comm/sim/meter6118_sim.h"
#include "tests/comm/sim/scripted_port.h"
#include "tests/support/test_env.h"

namespace {

// The recorder process as the session sees it: every call written down.
class FakeRecorder : public CRecorderDispatch {
public:
    std::vector<std::string> calls;
    bool creatable = true;
    bool held = false;
    // Assigns and returns the same value, so a test that sets creatable to false gets both a
    // refused start and a recorder that IsHeld reports as not held.
    bool CreateDispatch() override { return held = creatable; }
    bool IsHeld() const override { return held; }
    void ReleaseDispatch() override { held = false; }
    void SetPoster(Poster) override {}
    using CRecorderDispatch::RecordingPath;
    using CRecorderDispatch::SoundFileExtension;
    void SoundFileExtension(const std::string&) override {}
    void RecordingPath(const std::string&) override {}
    void SetOptions(int, int, int, int, int, int, int) override {}
    // Only the byte count is written down, the second argument is dropped. The entry begins with
    // "size", so Files() leaves it out, as it does the "start" and "stop" entries.
    void SetUpdateSize(int bytes, int) override { calls.push_back("size " + std::to_string(bytes)); }
    void StartRecorder(int rate, int bits, int channels) override
    {
        calls.push_back("start " + std::to_string(rate) + " " + std::to_string(bits) + " " + std::to_string(channels));
    }
    void StopRecorder() override { calls.push_back("stop"); }
    void SetDataWindow(std::int32_t, std::int32_t) override {}
    void SetErrorWindow(std::int32_t, std::int32_t) override {}
    void ReleaseWindow(std::int32_t) override {}
    // The two times are independent: first is the PC second the file begins at, name the time the
    // file is named after. With a meter whose clock runs behind they differ, as in "open 1 -101".
    void OpenFile(std::int64_t first, std::int64_t name) override
    {
        calls.push_back("open " + std::to_string(first - base) + " " + std::to_string(name - base));
    }
    void AppendSecond(std::int64_t s) override { calls.push_back("append " + std::to_string(s - base)); }
    void CloseFile(std::int64_t s) override { calls.push_back("close " + std::to_string(s - base)); }
    // With answersRelease false the flag is set to 0 on each call, which is how a recorder that
    // never gets ready to be released is played to KillRecorder.
    void CanRelease(std::int32_t& flag) override { flag = answersRelease ? 1 : 0; }
    bool answersRelease = true;
    // Subtracted at the moment a call is written down, not when the list is read, so a test has to
    // set it before the calls it wants to compare. Entries made under an earlier base keep their
    // old numbers.
    std::int64_t base = 0; // times are written relative to it

    // Keeps the order of the calls, so comparing the whole vector checks the sequence of open,
    // append and close as well as their times. Clearing calls empties this list too.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind("open", 0) == 0 || c.rfind("append", 0) == 0 || c.rfind("close", 0) == 0)
                out.push_back(c);
        return out;
    }
};

// The window as the session sees it: what would be shown is kept in fields, and the questions are
// answered from fields the test sets beforehand. Tests reset it with host = FakeHost(clock), which
// changes the object in place, so a session built on host goes on using the same address.
class FakeHost : public RecorderHost {
public:
    explicit FakeHost(platform::ManualClock& clock) : m_clock(&clock) {}
    void ShowRecording(bool r) override { recording = r; }
    void ShowFileName(const std::string& name) override { fileName = name; }
    void ShowRemaining(const std::string& text) override { remaining = text; }
    void ShowClock(const std::string&) override {}
    // A null pointer leaves that channel at its last value; the starting value of -1 therefore
    // means that no level was shown for it yet.
    void ShowLevels(const double* l, const double* r) override
    {
        if (l)
            left = *l;
        if (r)
            right = *r;
    }
    void Message(const std::string& text, const std::string& caption) override { messages.push_back(text + "|" + caption); }
    void CommError(const std::string& text, const std::string& title) override
    {
        commErrors.push_back(title);
        commErrorTexts.push_back(text);
    }
    // method goes both ways: on entry it holds the choice the session proposes, kept in
    // preselected, and on return the user's choice. The tests use answer 1 to end the recording
    // and 2 to go on with it; method 0 pauses the meter and 1 leaves it measuring.
    int AskStop(int& method) override
    {
        ++stopAsked;
        preselected = method;
        method = stopMethod;
        return stopAnswer;
    }
    // Waiting costs no real time: the virtual clock moves by the requested milliseconds instead.
    // Without the advance a session loop that waits for a time-out on this clock would not reach
    // its end.
    void Pump(std::uint32_t ms) override
    {
        m_clock->Advance(ms);
        ++pumps;
    }
    void End() override { ended = true; }

    bool recording = false, ended = false;
    std::string fileName, remaining;
    double left = -1, right = -1;
    std::vector<std::string> messages, commErrors, commErrorTexts;
    int stopAnswer = 1, stopMethod = 1, stopAsked = 0, preselected = -1, pumps = 0;

private:
    // A pointer and not a reference, because a reference member would take away the assignment
    // that the tests use to reset the host.
    platform::ManualClock* m_clock;
};

// Seconds since 1970 of a wall clock time in the zone of the process. Fields beyond their range
// are carried by mktime, and a time it cannot represent comes back as -1.
std::int64_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    std::tm c{};
    c.tm_year = y - 1900;
    c.tm_mon = mo - 1;
    c.tm_mday = d;
    c.tm_hour = h;
    c.tm_min = mi;
    c.tm_sec = s;
    // A negative value lets mktime find out whether summer time holds on that date. With 0 the
    // July times of these tests would be taken as winter time and come out an hour off.
    c.tm_isdst = -1;
    return std::mktime(&c);
}

// The same fields read as UTC, which is how the 6150's answers count their seconds. For 1 July
// 2026, 10:00:00, the result is 7200 more than that of LocalTime in the zone the tests run in.
std::int64_t timegm_like(int y, int mo, int d, int h, int mi, int s)
{
    std::tm c{};
    c.tm_year = y - 1900;
    c.tm_mon = mo - 1;
    c.tm_mday = d;
    c.tm_hour = h;
    c.tm_min = mi;
    c.tm_sec = s;
    return timegm(&c);
}

// The 6150's recorder dialogue on a scripted port: echo, the analyser's answers, framing with
// acknowledgements once switched on.
struct Link6150 {
    AnalyserSim sim;
    // pending holds answer bytes not yet put into a frame, frame the one frame sent and not yet
    // acknowledged. An empty frame means that nothing is outstanding and the next one may go out.
    std::string pending, frame;
    // The handler captures this, so the link must stay at its address for as long as the port is
    // in use. Assigning a new Link6150 to the fixture's member is fine, since that replaces the
    // contents and not the object.
    void Attach(ScriptedPort& port)
    {
        // The handler sends each byte back itself, before any answer to it, so the port's own echo
        // is switched off to keep the bytes from coming twice.
        port.echo = false;
        port.onWrite = [this](ScriptedPort& p, std::uint8_t byte) {
            p.Arrive(std::string(1, static_cast<char>(byte)));
            // An acknowledgement byte is taken as one only while a frame is outstanding; at other
            // times it is fed to the simulator like any command byte. NAK repeats the same frame
            // unchanged, ACK drops it and lets the next part of the answer follow.
            if (sim.framed && !frame.empty() && (byte == LINK_ACK || byte == LINK_NAK)) {
                if (byte == LINK_NAK) {
                    p.Arrive(frame);
                    return;
                }
                frame.clear();
                Next(p);
                return;
            }
            sim.Feed(std::string(1, static_cast<char>(byte)));
            if (!sim.out.empty()) {
                // Looked at after the byte was fed, so the mode the analyser is in once it has
                // handled the command decides whether its answer goes out in frames or as plain
                // bytes.
                if (sim.framed) {
                    pending += sim.out;
                    // A new answer starts a frame only if none is outstanding. Otherwise it stays
                    // in pending, and the ACK of the current frame brings it out, which keeps a
                    // single frame on the line at a time.
                    if (frame.empty())
                        Next(p);
                } else {
                    p.Arrive(sim.out);
                }
                sim.out.clear();
            }
        };
    }
    void Next(ScriptedPort& p)
    {
        if (pending.empty())
            return;
        // Three bytes of each frame are left to the framing. With a frame length of 100, an answer
        // of 200 bytes leaves as payloads of 97, 97 and 6. The length must be above 3, or the
        // payload is empty and pending never shrinks.
        const std::size_t n = std::min<std::size_t>(pending.size(), static_cast<std::size_t>(sim.frameLength - 3));
        frame = MakeFrame(sim.frameLength, pending.substr(0, n));
        pending.erase(0, n);
        p.Arrive(frame);
    }
};

// What the recorder writes to the meter, command by command: a command begins with ':' or ESC after
// a line feed (the link's acknowledgements in between belong to none) or after the escapes.
struct CommandTap {
    std::vector<std::string> commands;
    // Puts itself in front of the handler the meter installed and passes each byte on to it, so it
    // has to be called after the meter's Attach. Called before, it would capture an empty
    // function, and Attach would then replace it.
    void Wrap(ScriptedPort& p)
    {
        auto inner = p.onWrite;
        p.onWrite = [this, inner](ScriptedPort& port, std::uint8_t byte) {
            // Six ESC bytes followed by ":SY:R:R OFF" and a line feed make two commands: the first
            // ESC opens one at the boundary, the other five join it, and the ':' right after an
            // ESC opens the second. The later colons find neither a boundary nor an ESC before
            // them and stay inside, as does the second part of ":H S;:SO:R_M ON;R_M?".
            if ((byte == ':' || byte == 0x1b) && (m_boundary || (m_escape && byte != 0x1b))) {
                commands.emplace_back();
                m_boundary = false;
            }
            // Bytes between a line feed and the next command start, such as ACK, are dropped here.
            // back() has an element to return because m_boundary starts out true and is cleared
            // only right after a command was added.
            if (!m_boundary)
                commands.back() += static_cast<char>(byte);
            // Set after the test above, which needs to know about the byte before this one. The
            // line feed below likewise ends the command only after it was added, so the recorded
            // commands include it.
            m_escape = byte == 0x1b;
            if (byte == '\n')
                m_boundary = true;
            inner(port, byte);
        };
    }

private:
    bool m_boundary = true, m_escape = false;
};

// Ties a RecorderSession to the fake recorder, the fake host and a simulated meter under one
// virtual clock. A test calls Begin, then StartMeter for a meter or BeginMonitoring for hand
// recording, and moves on with Tick, setting port->dsr and the simulator's answers in between.
// Time passes only through the clock, so the calls the fake recorder writes down can be compared
// second by second.
class MeterRecording : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null key and value address the whole section, as in the Windows profile calls, so that
        // settings of an earlier test do not carry over. The "ASK6118" and "Debug" sections are
        // not touched here, so a test that writes to them puts the values back itself.
        GetMainApp().WriteProfileString("SoundRecorder", nullptr, nullptr, true, false);
        GetMainApp().WriteProfileString("SoundRecorder\\SLM6118", nullptr, nullptr, true, false);
        GetMainApp().WriteProfileString("SoundRecorder\\SLM6150", nullptr, nullptr, true, false);
        GetMainApp().WriteProfileString("SoundRecorder\\SLMNone", nullptr, nullptr, true, false);
        // The factory runs when the session opens its port, not here, so it reads meterType and
        // tap as they are at that moment. port is only a borrowed pointer: ownership goes to the
        // caller with the returned object, and the pointer is of no use once that port is gone.
        previous = SetPortFactory([this](const PortRequest&) {
            auto p = std::make_unique<ScriptedPort>(clock);
            port = p.get();
            if (meterType == 2)
                meter6118.Attach(*p);
            else
                meter6150.Attach(*p);
            // After Attach, since Wrap keeps the meter's handler and calls it. A tap must be set
            // before StartMeter to see the first command.
            if (tap)
                tap->Wrap(*p);
            return std::unique_ptr<RS232>(std::move(p));
        });
        clock.SetRealGrace(1);
    }
    void TearDown() override { SetPortFactory(previous); }

    // A session of the meter type with the settings written, its recorder started and monitoring.
    void Begin(int type, int preRecord = 0, int updates = 1)
    {
        // Set before StartMeter, because the port factory picks the simulator by it: 2 gets the
        // 6118, other values the 6150.
        meterType = type;
        GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", type, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder", "UpdatesPerSec", updates, true, false);
        // The new session is constructed before the assignment destroys the former one. A test
        // that calls Begin in a loop thus has its old session torn down here, before ReadSettings
        // and StartRecorder run on the new one.
        session = std::make_unique<RecorderSession>(host, fake);
        // Reads the fixture's field at each call, so a test can let the disk fill up in the middle
        // of a recording by changing freeBytes.
        session->m_freeBytes = [this](const std::string&) { return freeBytes; };
        const std::string section = type == 0 ? "SoundRecorder\\SLMNone" : type == 1 ? "SoundRecorder\\SLM6150" : "SoundRecorder\\SLM6118";
        // Pre-recording and input are stored per meter type and must be written before
        // ReadSettings. The recording quality is not written here, so a value a test stored before
        // Begin stays in force.
        GetMainApp().WriteProfileInt(section, "SecondsToPreRecord", preRecord, true, false);
        GetMainApp().WriteProfileInt(section, "InputSelectorRight", 1, true, false);
        session->ReadSettings();
        // A failed assertion here leaves Begin only; the calling test goes on and reports the
        // failure with its own.
        ASSERT_TRUE(session->StartRecorder(1, nullptr));
    }
    bool StartMeter()
    {
        // Monitoring begins only after a successful start. After a failure the tests expect the
        // host to have been told to end, and there may be no port to work with.
        const bool ok = session->StartMeter();
        if (ok)
            session->BeginMonitoring();
        return ok;
    }
    // One level message a second later.
    void Tick(int seconds = 1)
    {
        // Goes second by second instead of jumping, since the session works on each level message:
        // three steps give "append 0", "append 1" and "append 2". The clock moves first, so a
        // message sees the second that has just ended.
        for (int i = 0; i < seconds; ++i) {
            clock.Advance(1000);
            session->OnNewData(1000, 1000);
        }
    }
    std::int64_t Now() { return clock.UtcMilliseconds() / 1000; }
    void RecordWithMeter(int type, const std::function<void()>& beforeStop = {});

    // Summer time in the pinned zone, so that a conversion that forgets it is caught.
    platform::ManualClock clock{1000, LocalTime(2026, 7, 1, 10, 0, 0) * 1000};
    // Declared after clock and therefore destroyed before it, so the clock is still there when the
    // scope ends.
    platform::ScopedClock pinned{clock};
    FakeRecorder fake;
    FakeHost host{clock};
    Meter6118Sim meter6118;
    Link6150 meter6150;
    // Null until the factory has made a port. Tests set dsr through it only after StartMeter has
    // returned true.
    ScriptedPort* port = nullptr;
    CommandTap* tap = nullptr;
    int meterType = 0;
    // 1 TiB, far above the limit for a full disk, so that only the test that lowers it meets that
    // case.
    std::uint64_t freeBytes = 1ull << 40;
    // Declared after the clock, the fakes and the meters, so it is destroyed before them; the
    // session and its port would otherwise outlive what they call into.
    std::unique_ptr<RecorderSession> session;
    PortFactory previous;
};

TEST(RecorderValues, LevelsErrorCodesAndMeterTimes)
{
    // Input below 29 counts as 29, so 10, 0 and 29 give the same level. The scale is a hundred
    // times 20·log10: 1000 gives 2000 × 3 = 6000.
    EXPECT_DOUBLE_EQ(RecorderLevel(10), 2000.0 * std::log10(29.0)); // about 2924.8
    EXPECT_DOUBLE_EQ(RecorderLevel(29), RecorderLevel(0));
    EXPECT_DOUBLE_EQ(RecorderLevel(1000), 6000.0);
    // The hundreds name the meter and the number shown is the rest plus one: 102 becomes E3 of the
    // 6118, 203 becomes E4 of the 6150. Codes without a text, such as 199 and 0, give an empty
    // string.
    EXPECT_EQ(MakeCommErrorCode(102), "COM6118_E3");
    EXPECT_EQ(MakeCommErrorCode(203), "COM6150_E4");
    EXPECT_EQ(MakeCommErrorCode(199), "");
    EXPECT_EQ(MakeCommErrorCode(0), "");
    // The meter's clock read as UTC is the local wall clock: summer time is two hours, winter one.
    struct Case {
        std::int64_t meter, local;
    } cases[] = {
        {timegm_like(2026, 7, 1, 10, 0, 0), LocalTime(2026, 7, 1, 10, 0, 0)},
        {timegm_like(2026, 1, 15, 10, 0, 0), LocalTime(2026, 1, 15, 10, 0, 0)},
        {100000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeterToLocalTime(c.meter), c.local) << c.meter;
    // Gives the offset as a number, where the table above compares with mktime. It holds only in a
    // zone two hours ahead of UTC in July and so also checks the zone of the process.
    EXPECT_EQ(MeterToLocalTime(timegm_like(2026, 7, 1, 10, 0, 0)), timegm_like(2026, 7, 1, 10, 0, 0) - 7200);
    // The meter's packed times (day, month, big-endian year, hour, minute, second) are the 6118
    // converter's: a year up to 1970 or a day or month of 0 or above 127 names no time, every other
    // date is carried by the calendar.
    auto decode = [](const std::string& seven) {
        // The first four bytes are the date, the last three the time. Both views point into seven,
        // so the string has to live until the call returns; temporaries passed to decode do.
        return CConvert6118::DecodePackedDateTime(std::string_view(seven).substr(0, 4),
                                                  std::string_view(seven).substr(4, 3));
    };
    EXPECT_EQ(decode(Meter6118Sim::PackedTime(LocalTime(2026, 7, 1, 10, 0, 0))).GetTime(),
              LocalTime(2026, 7, 1, 10, 0, 0));
    // Builds the string from a list of bytes, so that zeros, as in "day 0" or an even hour, stay
    // in it where a C string would end. The year is split high byte first: 2026 is 0x07EA and
    // gives 0x07 and 0xEA.
    auto packed = [](int day, int month, int year, int hour, int minute, int second) {
        return std::string{char(day), char(month), char(year >> 8), char(year & 0xFF), char(hour), char(minute),
                           char(second)};
    };
    EXPECT_EQ(decode(packed(31, 12, 2030, 23, 59, 59)).GetTime(), LocalTime(2030, 12, 31, 23, 59, 59));
    const struct {
        const char* what;
        std::string seven;
    } none[] = {
        {"1970", packed(1, 7, 1970, 10, 0, 0)},        {"day 0", packed(0, 7, 2026, 10, 0, 0)},
        {"month 0", packed(1, 0, 2026, 10, 0, 0)},     {"day 128", packed(128, 7, 2026, 10, 0, 0)},
        {"month 128", packed(1, 128, 2026, 10, 0, 0)},
    };
    for (const auto& c : none)
        EXPECT_EQ(decode(c.seven), CZRTime()) << c.what;
    const struct {
        const char* what;
        std::string seven;
        std::int64_t time;
    } carried[] = {
        {"day 32", packed(32, 7, 2026, 10, 0, 0), LocalTime(2026, 8, 1, 10, 0, 0)},
        {"month 13", packed(1, 13, 2026, 10, 0, 0), LocalTime(2027, 1, 1, 10, 0, 0)},
        {"hour 24", packed(1, 7, 2026, 24, 0, 0), LocalTime(2026, 7, 2, 0, 0, 0)},
        {"minute 60", packed(1, 7, 2026, 10, 60, 0), LocalTime(2026, 7, 1, 11, 0, 0)},
        {"second 61", packed(1, 7, 2026, 10, 0, 61), LocalTime(2026, 7, 1, 10, 1, 1)},
        {"year 2201, beyond the calendar", packed(1, 7, 2201, 10, 0, 0), -1},
    };
    for (const auto& c : carried)
        EXPECT_EQ(decode(c.seven).GetTime(), c.time) << c.what;
}

TEST_F(MeterRecording, UpdateSizesFollowRateChannelsAndUpdatesAsStored)
{
    // A second's bytes divided by "UpdatesPerSec" as stored; a rate of 0 or below (a division by
    // zero, a negative size) takes the default of five a second.
    struct Case {
        // Quality 0, 1 and 2 stand for 22050, 44100 and 88200 bytes a second for one input, and a
        // right input of 1 doubles them. So {1, 1, 5} is 88200 / 5 = 17640, and {1, 0, -3} falls
        // back to five updates: 44100 / 5 = 8820.
        int quality, right, updates, size;
    } cases[] = {{1, 1, 5, 17640}, {1, 0, 1, 44100}, {2, 0, 3, 29400}, {0, 1, 0, 8820},
                 {1, 0, 7, 6300},  {1, 0, -3, 8820}, {1, 1, 10, 8820}};
    for (const Case& c : cases) {
        GetMainApp().WriteProfileInt("SoundRecorder", "SLMType", 0, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "RecordingQuality", c.quality, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "InputSelectorRight", c.right, true, false);
        GetMainApp().WriteProfileInt("SoundRecorder", "UpdatesPerSec", c.updates, true, false);
        RecorderSession s(host, fake);
        s.ReadSettings();
        EXPECT_EQ(s.UpdateSize(), c.size) << c.quality << " " << c.right << " " << c.updates;
        // The replacement is kept in the session's field too and not just used for the division,
        // so later readers of the field do not meet a zero or negative rate.
        EXPECT_EQ(s.m_nUpdatesPerSec, c.updates > 0 ? c.updates : 5);
    }
}

TEST_F(MeterRecording, FreeSpaceShowsTheRemainingTimeAndStopsBelowTheLimit)
{
    // Written before Begin, which reads the settings and leaves this one alone.
    GetMainApp().WriteProfileInt("SoundRecorder\\SLMNone", "RecordingQuality", 2, true, false);
    freeBytes = 200ull << 20;
    Begin(0);
    session->BeginMonitoring();
    // 200 MiB are 209715200 bytes. Quality 2 with the right input takes 176400 bytes a second,
    // which gives 1188 whole seconds, or 19 minutes 48 seconds; the fraction is cut off.
    EXPECT_EQ(host.remaining, "0000:19:48");
    EXPECT_FALSE(host.ended);
    session->OnStartRecording();
    freeBytes = 1000000;
    Tick();
    EXPECT_TRUE(host.ended);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back(), "Disk is full, Sound Recorder stopped|Error");
    // Stopping the recorder must be its last call, so the close of the open file checked below
    // comes before it.
    EXPECT_EQ(fake.calls.back(), "stop");
    EXPECT_EQ(fake.Files().back().rfind("close", 0), 0u) << "the open file is closed";
    EXPECT_FALSE(fake.held);
}

TEST_F(MeterRecording, FatalErrorsNameTheirCodeInTheCaption)
{
    struct Case {
        int code;
        const char* text;
    } cases[] = {{1, "Selected recording format is not supported by the Sound Card"},
                 {2, "Exiting Sound Recorder, could not open audio input device"},
                 {4, "Exiting Sound Recorder, not enough memory available"},
                 {9, "Exiting Sound Recorder, internal error"}};
    for (const Case& c : cases) {
        // A host and recorder of its own for each code, so the message count and the ended flag
        // start fresh. No monitoring is needed: a fatal error is handled as soon as the recorder
        // has started.
        FakeHost h(clock);
        FakeRecorder r;
        RecorderSession s(h, r);
        ASSERT_TRUE(s.StartRecorder(1, nullptr));
        s.OnFatalError(c.code);
        ASSERT_EQ(h.messages.size(), 1u);
        EXPECT_EQ(h.messages[0], std::string(c.text) + "|Fatal Error (SR_FE" + std::to_string(c.code) + ")");
        EXPECT_TRUE(h.ended);
        EXPECT_FALSE(r.held);
    }
}

// A file error names the file the recorder was writing: the recording folder and the name shown.
TEST_F(MeterRecording, FileErrorsNameTheRecordingsFile)
{
    struct Case {
        int code;
        const char* before;
        const char* after;
    } cases[] = {{recorder::kFileNotWritten, "Exiting Sound Recorder, the recording file ",
                  " could not be written (is the disk full?)|Fatal Error (SR_FE5)"},
                 {recorder::kFileExists, "Exiting Sound Recorder, the recording file ",
                  " exists already: nothing was recorded and the file was left as it is|Fatal Error (SR_FE7)"}};
    for (const Case& c : cases) {
        // The fixture's host serves both cases, so the first one's message has to go before the
        // second is judged.
        host.messages.clear();
        Begin(0);
        session->BeginMonitoring();
        session->OnStartRecording();
        // Copied before the error is raised, so the expected text does not depend on what the
        // ending does to the session's field.
        const std::string name = session->m_strFileName;
        ASSERT_EQ(name.rfind("ZR", 0), 0u) << name;
        session->OnFatalError(c.code);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.back(), c.before + RecordingFolder("C:\\") + name + c.after);
    }
}

TEST_F(MeterRecording, HandRecordingsAppendEverySecondAndPreRecordOnlyBetweenFiles)
{
    // Traced: the first file runs from 0 to 3. The second is started at 6 with 5 s of
    // pre-recording wanted, but only 3 s have passed since the first ended, so it opens at 3 and
    // no second is in both files. OnStartRecording serves as start and stop in turn.
    Begin(0, 5);
    session->BeginMonitoring();
    fake.base = Now();
    session->OnStartRecording(); // the first recording has no pre-recording
    EXPECT_TRUE(host.recording);
    Tick(3);
    session->OnStartRecording();
    Tick(3);
    session->OnStartRecording(); // 3 s after the stop: 3 s back
    Tick(1);
    session->OnStartRecording();
    EXPECT_EQ(fake.Files(), (std::vector<std::string>{"open 0 0", "append 0", "append 1", "append 2", "close 3",
                                                       "open 3 3", "append 3", "append 4", "append 5", "append 6",
                                                       "close 7"}));
    // The file is named after the second it opens at, pre-recording included, and not after the
    // moment of the start at 6.
    EXPECT_EQ(host.fileName, recorder::RecordingFileName(static_cast<std::time_t>(fake.base + 3), "WAV"));
}

// The stored pre-recording is taken as stored: waited for in full, and a file opened after a pause
// reaches back as far, up to what the recorder keeps; a negative one waits nothing and reaches back
// nowhere.
TEST_F(MeterRecording, ThePreRecordingIsTakenAsStoredUpToWhatTheRecorderKeeps)
{
    // At 31 a stored 15 reaches back to 16 and 20 to 11. A stored 30 also gives 11, since no more
    // than 20 s are kept, though the wait is still the full 30 s. The pause of 25 s lies above
    // that cap, so the end of the first file at 6 does not hide it.
    struct Case {
        int stored;
        std::uint32_t waitMs;
        std::string reopened; // the second file, opened 25 s after the first ended
    } cases[] = {{15, 15000, "open 16 16"},
                 {20, 20000, "open 11 11"},
                 {30, 30000, "open 11 11"},
                 {-3, 0, "open 31 31"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Begin(0, c.stored);
        EXPECT_EQ(session->PreRecordWaitMs(), c.waitMs);
        session->BeginMonitoring();
        // Base and call list are renewed for each case, because the fake recorder and the clock
        // run on through the loop.
        fake.base = Now();
        fake.calls.clear();
        session->OnStartRecording();
        Tick(6);
        session->OnStartRecording(); // ended at 6
        Tick(25);
        session->OnStartRecording(); // at 31
        const auto files = fake.Files();
        ASSERT_GE(files.size(), 2u);
        EXPECT_EQ(std::count(files.begin(), files.end(), c.reopened), 1) << ::testing::PrintToString(files);
        // Ends the second file, so the next case does not begin with a recording still open.
        session->OnStartRecording();
    }
}

TEST_F(MeterRecording, AStopBeforeAnyLevelStillWritesOneSecond)
{
    Begin(0);
    session->BeginMonitoring();
    fake.base = Now();
    session->OnStartRecording();
    // No Tick comes before this, so not one second has been appended when the stop arrives. The
    // stop itself then adds second 0 and closes at 1.
    EXPECT_TRUE(session->StopDlg());
    EXPECT_EQ(fake.Files(), (std::vector<std::string>{"open 0 0", "append 0", "close 1"}));
    EXPECT_FALSE(fake.held);
}

TEST_F(MeterRecording, ReleasingARecorderThatNeverAnswersGivesUpAfterTenSeconds)
{
    Begin(0);
    session->BeginMonitoring();
    fake.answersRelease = false;
    // Only the pumping moves the clock while KillRecorder waits, so ten pumps of 1000 ms account
    // for the whole 10000. The unsigned difference would stay right even across a wrap of the tick
    // count.
    const std::uint32_t begun = clock.TickCount();
    session->KillRecorder();
    EXPECT_FALSE(fake.held);
    EXPECT_EQ(clock.TickCount() - begun, 10000u);
    EXPECT_EQ(host.pumps, 10) << "the window stays responsive while it waits";
}

// The port message names the device tried and the likely cause, as the transfers' messages do.
TEST_F(MeterRecording, APortThatCannotBeOpenedNamesItsDeviceAndCause)
{
    testenv::TempDir dir;
    // A name inside a new empty folder, so the device is sure not to exist and the message has to
    // give that cause.
    const std::string missing = (dir / "ttyUSB7").string();
    ::setenv("PHONARA_COM3", missing.c_str(), 1);
    GetMainApp().WriteProfileInt("ASK6118", "COM Port", 3, true, false);
    // Replaces the factory of SetUp with one that yields no port. What it returns is ignored,
    // since TearDown restores the factory saved before the test.
    SetPortFactory([](const PortRequest&) { return std::unique_ptr<RS232>(); });
    Begin(2);
    EXPECT_FALSE(StartMeter());
    ::unsetenv("PHONARA_COM3");
    GetMainApp().WriteProfileInt("ASK6118", "COM Port", 2, true, false);
    ASSERT_EQ(host.commErrorTexts.size(), 1u);
    EXPECT_EQ(host.commErrorTexts[0],
              "Could not open COM 3 (" + missing +
                  "). Please make sure the port is available and not used by another application.\n\n"
                  "The device " + missing +
                  " does not exist: connect the serial adapter, or name the device of COM 3 in the setting "
                  "\"Serial Ports\"/\"COM3\" or in PHONARA_COM3.");
    // The title has the shape " - detail (code)", as in the 6118's activation error; here detail
    // and code are both empty.
    EXPECT_EQ(host.commErrors[0], " -  ()") << "a blank on each side of the empty detail";
    EXPECT_TRUE(host.ended);
    EXPECT_FALSE(session->HoldsPort());
}

TEST_F(MeterRecording, A6118ThatDoesNotSwitchSoundRecordingOnEndsTheDialog)
{
    meter6118.recordingModeAnswer = ":SO:R_M OFF\n";
    Begin(2);
    EXPECT_FALSE(StartMeter());
    ASSERT_EQ(host.commErrors.size(), 1u);
    EXPECT_EQ(host.commErrors[0], " - Error activating Sound Recordings in 6118 (COM6118_E3)");
    EXPECT_TRUE(host.ended);
    // Begin had already started the recorder, so a failed meter start has to release that as well
    // as the port.
    EXPECT_FALSE(fake.held);
    EXPECT_FALSE(session->HoldsPort());
}

TEST_F(MeterRecording, A6118MarkedSoundOpensExtendsAndClosesFiles)
{
    Begin(2, 2);
    ASSERT_TRUE(StartMeter());
    EXPECT_EQ(meter6118.received[0], ":R:R OFF");
    EXPECT_TRUE(meter6118.framed) << "block mode with the meter's frame length";
    EXPECT_TRUE(meter6118.soundRecording);
    // DSR on: monitoring, the mode asked once a second.
    port->dsr = 1;
    Tick(2);
    EXPECT_EQ(std::count(meter6118.received.begin(), meter6118.received.end(), ":SO:R_M?"), 2);
    EXPECT_TRUE(fake.Files().empty());

    // The meter marks a sound that began 1 s ago at its clock (which runs 100 s behind the PC).
    const std::int64_t meterNow = Now() - 100;
    fake.base = Now();
    // The PC start is second 1 and the meter's start -101 relative to base, so the two clocks are
    // 102 s apart from here on. The later sound at meterNow + 3 is -97 for the meter and 5 for the
    // PC; with 1 s of pre-recording it opens at 4 and is named -98.
    meter6118.startRecord = Meter6118Sim::StartRecord(meterNow - 1, 0);
    meter6118.markerRecord = Meter6118Sim::MarkedSound(true, meterNow - 1, 0, 1);
    port->dsr = 0;
    Tick();
    // Opened at the PC's second of the start (pre-recording 0 before the first file), named after the
    // meter's time; the seconds up to the marked end are appended once they are captured.
    ASSERT_FALSE(fake.Files().empty());
    EXPECT_EQ(fake.Files(), (std::vector<std::string>{"open 1 -101"}));
    EXPECT_TRUE(host.recording);
    // Reported again with a later end: the same file grows, nothing reopened.
    meter6118.markerRecord = Meter6118Sim::MarkedSound(true, meterNow - 1, 0, 3);
    Tick(3);
    EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(), [](const std::string& c) { return c.rfind("open", 0) == 0; }), 1);
    EXPECT_EQ(fake.Files(), (std::vector<std::string>{"open 1 -101", "append 1", "append 2", "append 3"}));
    // A new marked sound: the file is closed and the next one opened with the pre-recording there is
    // (1 s since the cursor, at most 2).
    meter6118.markerRecord = Meter6118Sim::MarkedSound(true, meterNow + 3, 0, 1);
    Tick();
    EXPECT_EQ(fake.Files(), (std::vector<std::string>{"open 1 -101", "append 1", "append 2", "append 3", "close 4",
                                                       "open 4 -98", "append 4"}));
    // An entry without a time is no marked sound: the file ends.
    meter6118.markerRecord = std::string(1, '\x01') + std::string(15, '\0');
    Tick();
    EXPECT_EQ(fake.Files().back(), "close 5");
    EXPECT_FALSE(host.recording);
}

TEST_F(MeterRecording, A6118MarkerListCountsValidEntriesInsideTheBytesReadUpToFive)
{
    Begin(2);
    ASSERT_TRUE(StartMeter());
    const std::int64_t t = Now();
    meter6118.startRecord = Meter6118Sim::StartRecord(t, 0);
    port->dsr = 0;
    Tick();
    // Valid entries ten seconds apart. The cases start at growing offsets from t, so each list
    // holds sounds later than those of the case before.
    auto entries = [&](int n, std::int64_t from) {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += Meter6118Sim::MarkedSound(true, from + 10 * i, 0, 0);
        return list;
    };
    // In the first case the invalid third entry ends the list, so the valid one behind it is not
    // reached and two files open instead of three.
    struct Case {
        std::string list;
        int opened;
    } cases[] = {
        {entries(2, t + 100) + Meter6118Sim::MarkedSound(false, t + 300, 0, 0) + entries(1, t + 400), 2},
        {entries(7, t + 1000), 5},
        // A second entry cut short by the announced length is not read.
        {entries(1, t + 2000) + entries(1, t + 2100).substr(0, 10), 1},
    };
    for (const Case& c : cases) {
        fake.calls.clear();
        meter6118.markerRecord = c.list;
        Tick();
        EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(), [](const std::string& s) { return s.rfind("open", 0) == 0; }),
                  c.opened);
    }
}

TEST_F(MeterRecording, OversizeOrMalformed6118BlocksAreFailedReads)
{
    // A block is '#', the number of length digits, the length, the data and a line feed. The first
    // case announces 2001 bytes, which is too long; the second has another x where the line feed
    // belongs; the third has a letter among the length digits; the last gives no length.
    struct Case {
        std::string block;
    } cases[] = {{"#42001" + std::string(2001, 'x') + "\n"}, {"#42000" + std::string(2001, 'x')}, {"#2x1abc\n"}, {"#0\n"}};
    for (const Case& c : cases) {
        host = FakeHost(clock);
        Begin(2);
        ASSERT_TRUE(StartMeter());
        meter6118.soundBlockOverride = c.block;
        port->dsr = 0;
        Tick();
        ASSERT_EQ(host.commErrors.size(), 1u) << c.block.substr(0, 8);
        EXPECT_EQ(host.commErrors[0], " - Could not read answer from instrument (COM6118_E14)") << c.block.substr(0, 8);
        EXPECT_TRUE(host.ended);
        meter6118.soundBlockOverride.clear();
    }
    // A block of nonsense times names no start.
    host = FakeHost(clock);
    // No file calls at all are expected below, so those of earlier sessions have to be cleared
    // first.
    fake.calls.clear();
    Begin(2);
    ASSERT_TRUE(StartMeter());
    // Well formed and short enough, so the read succeeds and only the contents are useless. That
    // opens no file but does not end the session either, unlike the blocks above.
    meter6118.soundBlockOverride = "#41999" + std::string(1999, 'x') + "\n";
    port->dsr = 0;
    Tick();
    EXPECT_TRUE(fake.Files().empty());
    EXPECT_FALSE(host.ended);
}

TEST_F(MeterRecording, A6150AlignsItsClockWithTheDelayAndReadsMarkedSoundsInPairs)
{
    const std::int64_t wall = timegm_like(2026, 7, 1, 10, 0, 0); // the meter's clock, read as UTC
    Begin(1);
    ASSERT_TRUE(StartMeter());
    EXPECT_TRUE(meter6150.sim.framed);
    // Taken before the Tick, so the start is noticed at second 1; 3 s of delay take the PC start
    // to 1 - 3 = -2.
    fake.base = Now();
    meter6150.sim.startDelayAnswer = ":SO:R_S_D " + std::to_string(wall) + ",3\n";
    port->dsr = 0;
    Tick();
    // The meter's start is local 10:00:00, named in the file; 3 s of delay move the PC start back.
    const std::int64_t meterStart = LocalTime(2026, 7, 1, 10, 0, 0);
    EXPECT_EQ(fake.Files(), (std::vector<std::string>{"open -2 " + std::to_string(meterStart - fake.base)}));
    // The session keeps the pair of starts, one per clock, and the marked sounds that follow are
    // placed by it.
    EXPECT_EQ(session->m_tPCStart - fake.base, -2);
    EXPECT_EQ(session->m_tSLMStart, meterStart);
    // Four times are two marked sounds; a fifth, single time is ignored.
    fake.calls.clear();
    meter6150.sim.markerAnswer = ":SO:R_M_T " + std::to_string(wall + 10) + "," + std::to_string(wall + 11) + "," +
                                 std::to_string(wall + 20) + "," + std::to_string(wall + 21) + "," + std::to_string(wall + 30) + "\n";
    Tick();
    EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(), [](const std::string& s) { return s.rfind("open", 0) == 0; }), 2);
}

// A delay with a minus sign aligns the clocks and opens the file without moving the PC start.
TEST_F(MeterRecording, A6150StartWithANegativeDelayOpensAtThePCStart)
{
    const std::int64_t wall = timegm_like(2026, 7, 1, 10, 0, 0);
    Begin(1);
    ASSERT_TRUE(StartMeter());
    fake.base = Now();
    meter6150.sim.startDelayAnswer = ":SO:R_S_D " + std::to_string(wall) + ",-5\n";
    port->dsr = 0;
    Tick();
    const std::int64_t meterStart = LocalTime(2026, 7, 1, 10, 0, 0);
    // Opened at second 1, where the start was noticed, and not at 6 as subtracting -5 would give.
    // The delay itself is still stored as received.
    EXPECT_EQ(fake.Files(), (std::vector<std::string>{"open 1 " + std::to_string(meterStart - fake.base)}));
    EXPECT_EQ(session->m_tPCStart - fake.base, 1);
    EXPECT_EQ(session->m_nSLMDelay, -5);
}

TEST_F(MeterRecording, A6150StartAnswerWithoutADelayOrWithNonsenseOpensNothing)
{
    // In turn: no delay at all, no numbers, a comma with nothing behind it, and a time too small
    // to be a date, although its delay is well formed.
    for (const char* answer : {":SO:R_S_D 1782900000\n", ":SO:R_S_D abc,def\n", ":SO:R_S_D 1782900000,\n", ":SO:R_S_D 99,0\n"}) {
        host = FakeHost(clock);
        fake.calls.clear();
        GetMainApp().WriteProfileInt("Debug", "SndRec", 1, true, false);
        // The log grows from case to case, so its size is noted and only what comes after it is
        // searched. Otherwise an earlier answer's lines would be found.
        const std::size_t logBefore = testenv::ReadFileBytes(SoundRecorderLogPath()).size();
        Begin(1);
        ASSERT_TRUE(StartMeter());
        meter6150.sim.startDelayAnswer = answer;
        port->dsr = 0;
        Tick();
        GetMainApp().WriteProfileInt("Debug", "SndRec", 0, true, false);
        EXPECT_TRUE(fake.Files().empty()) << answer;
        // An answer that cannot be used is passed over and not treated as a communication error,
        // so the session stays open.
        EXPECT_FALSE(host.ended) << answer;
        // The step ends at once, without its exit line.
        const std::string log = testenv::ReadFileBytes(SoundRecorderLogPath()).substr(logBefore);
        const std::size_t enter = log.find("Enter GetStartTimeDelayAndOpenFile\n");
        ASSERT_NE(enter, std::string::npos) << answer;
        EXPECT_EQ(log.find("Exit GetStartTimeDelayAndOpenFile\n", enter), std::string::npos) << answer;
        session->StopAll();
    }
}

TEST_F(MeterRecording, StoppingWhileTheMeterMeasures)
{
    struct Case {
        // Answer 2 goes on recording; answer 1 ends it, with method 1 leaving the meter measuring
        // and method 0 pausing it first.
        int answer, method;
        bool ends, paused;
    } cases[] = {{2, 1, false, false}, {1, 1, true, false}, {1, 0, true, true}};
    for (const Case& c : cases) {
        host = FakeHost(clock);
        host.stopAnswer = c.answer;
        host.stopMethod = c.method;
        meter6118 = Meter6118Sim();
        GetMainApp().WriteProfileInt("SoundRecorder\\SLM6118", "CommTimeOut", 7000, true, false);
        Begin(2);
        // SetTimeOut returns the value it replaces, so setting 0 and then putting the old value
        // back is the way to read it. The check after the cancelled stop reads it the same way.
        const int before = session->Link().SetTimeOut(0);
        session->Link().SetTimeOut(before);
        ASSERT_TRUE(StartMeter());
        meter6118.measuring = true;
        fake.base = Now();
        meter6118.startRecord = Meter6118Sim::StartRecord(Now(), 0);
        // A sound long enough to be still running after two ticks, so there is an open recording
        // when the stop is asked for.
        meter6118.markerRecord = Meter6118Sim::MarkedSound(true, Now(), 0, 30);
        port->dsr = 0;
        Tick(2);
        ASSERT_TRUE(host.recording);
        fake.calls.clear();
        port->dsr = 1;
        EXPECT_EQ(session->StopDlg(), c.ends) << c.answer << c.method;
        EXPECT_EQ(host.preselected, 1) << "the saved stop method is preselected";
        EXPECT_EQ(meter6118.paused, c.paused);
        EXPECT_EQ(std::count(meter6118.received.begin(), meter6118.received.end(), ":PAU"), c.paused ? 1 : 0);
        if (!c.ends) {
            EXPECT_EQ(session->Link().SetTimeOut(before), before) << "the link keeps its time-out from before the start";
            EXPECT_TRUE(fake.Files().empty()) << "the recording goes on";
            EXPECT_TRUE(fake.held);
            // After a cancelled stop the next level message must append again, which shows that
            // the session still works and not merely that the recorder is held.
            Tick();
            EXPECT_FALSE(fake.Files().empty());
            session->StopAll();
        } else {
            EXPECT_EQ(fake.Files().back().rfind("close", 0), 0u);
            EXPECT_FALSE(meter6118.soundRecording);
            EXPECT_FALSE(fake.held);
            // The method chosen in the dialog is stored for this meter type and becomes the
            // proposal of the next stop.
            EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder\\SLM6118", "StopMethod", -1, true, false), c.method);
        }
        // The last case stores 0, while each case expects 1 to be proposed, so the setting is put
        // back after each.
        GetMainApp().WriteProfileInt("SoundRecorder\\SLM6118", "StopMethod", 1, true, false);
    }
}

TEST_F(MeterRecording, A6150StoppedWithItsMeterWaitsForThePauseAndRecordsTheRemainingSounds)
{
    const std::int64_t wall = timegm_like(2026, 7, 1, 10, 0, 30);
    Begin(1);
    ASSERT_TRUE(StartMeter());
    meter6150.sim.measuring = true;
    fake.base = Now();
    meter6150.sim.startDelayAnswer = ":SO:R_S_D " + std::to_string(wall) + ",0\n";
    port->dsr = 0;
    Tick();
    ASSERT_TRUE(host.recording);
    host.stopMethod = 0;
    port->dsr = 1;
    fake.calls.clear();
    EXPECT_TRUE(session->StopDlg());
    const auto& received = meter6150.sim.received;
    // The 6150 gets no ":PAU"; ":ERR?" is sent on the way to its pause. Its simulator keeps the
    // line feed in received, whereas the 6118's entries come without one.
    EXPECT_NE(std::find(received.begin(), received.end(), ":ERR?\n"), received.end());
    EXPECT_TRUE(meter6150.sim.paused);
    EXPECT_NE(std::find(received.begin(), received.end(), ":SY:R:R OFF\n"), received.end()) << "block mode off";
    // Recording mode is switched off last, after block mode, so this final command goes out
    // unframed.
    EXPECT_EQ(received.back(), ":SO:R_M OFF\n");
    EXPECT_FALSE(meter6150.sim.soundRecording);
    ASSERT_FALSE(fake.Files().empty());
    EXPECT_EQ(fake.Files().back().rfind("close", 0), 0u);
    EXPECT_FALSE(fake.held);
    EXPECT_EQ(GetMainApp().GetProfileInt("SoundRecorder\\SLM6150", "StopMethod", -1, true, false), 0);
}

// A whole recording: the start, a second of monitoring, a marked sound, the stop with the meter
// paused; it ends where the dialog ends.
void MeterRecording::RecordWithMeter(int type, const std::function<void()>& beforeStop)
{
    Begin(type);
    // Returns without failing the test itself, here and after each Tick, so the caller has to
    // check the host's errors and the files afterwards.
    if (!StartMeter())
        return;
    port->dsr = 1;
    Tick();
    if (host.ended)
        return;
    port->dsr = 0;
    if (type == 2) {
        // Needed for the stop: with the meter measuring, the dialog is asked and method 0 leads to
        // the pause.
        meter6118.measuring = true;
        meter6118.startRecord = Meter6118Sim::StartRecord(Now(), 0);
        meter6118.markerRecord = Meter6118Sim::MarkedSound(true, Now(), 0, 30);
    } else {
        meter6150.sim.measuring = true;
        // Start and marked sound share the time 10:00:30, with a delay of 0; the sound lasts until
        // 10:00:40 and is still open at the stop.
        meter6150.sim.startDelayAnswer =
            ":SO:R_S_D " + std::to_string(timegm_like(2026, 7, 1, 10, 0, 30)) + ",0\n";
        meter6150.sim.markerAnswer = ":SO:R_M_T " + std::to_string(timegm_like(2026, 7, 1, 10, 0, 30)) + "," +
                                     std::to_string(timegm_like(2026, 7, 1, 10, 0, 40)) + "\n";
    }
    Tick();
    if (host.ended)
        return;
    if (beforeStop)
        beforeStop();
    host.stopMethod = 0;
    EXPECT_TRUE(session->StopDlg());
}

TEST_F(MeterRecording, EachMeterIsSentItsCommandsInTurnAndTheLogNamesEveryStep)
{
    struct Case {
        int type;
        // Compared whole, so an extra, missing or swapped command fails. The log lines below only
        // have to occur in this order, with others allowed in between.
        std::vector<std::string> commands;
        std::vector<std::string> logged; // in this order among the other lines
    } cases[] = {
        {2,
         {":R:R OFF\n", ":H S;:SO:R_M ON;R_M?\n", ":R:R_L?\n", ":R:R ON\n", ":SO:R_M?\n", ":SO:R_S_D?\n",
          ":SO:R_M_T?\n", ":ST?\n", ":PAU\n", ":ST?\n", ":SO:R_M_T?\n", ":R:R OFF\n", ":SO:R_M OFF\n"},
         {"Command :R:R OFF\n",
          "Query :H S;:SO:R_M ON;R_M?\n",
          "Query :SO:R_M ON\n",
          "Enter QueryRecordingMode\n",
          "Query :SO:R_M?\n",
          "Query :SO:R_M ON\n",
          "Exit QueryRecordingMode\n",
          "Query R_M Time: ",
          "Enter GetStartTimeDelayAndOpenFile\n",
          "Query :SO:R_S_D?\n",
          ":SO:R_S_D? Raw List Items: ",
          "SLMStartTime: ",
          "SLMDelay: 0\n",
          "PCStartTime: ",
          "SecondsToPreRecord: 0\n",
          "Opened2: ",
          "Exit GetStartTimeDelayAndOpenFile\n",
          "Enter GetMarkerList\n",
          "Query :SO:R_M_T?\n",
          ":SO:R_M_T? Raw List Items: ",
          ", Cycle: 1\n",
          "Corr List Items: ",
          "Exit GetMarkerList\n",
          "Query :ST?\n",
          "Query :ST M\n",
          "Enter StopDlg\n",
          "Exit StopDlg\n",
          "Command :PAU\n",
          "Query :ST?\n",
          "Query :ST P\n",
          "Enter CheckDSR\n",
          "Exit CheckDSR\n",
          "Enter GetMarkerList\n",
          "Append8: ",
          "Closed5: ",
          "Command :SO:R_M OFF\n",
          "Enter KillRecorder\n"}},
        {1,
         {std::string(6, '\x1b'), ":SY:R:R OFF\n", ":SY:R:R:L?\n", ":SY:R:R ON\n", ":SO:R_M?\n", ":SO:R_M?\n",
          ":SO:R_S_D?\n", ":SO:R_M_T?\n", ":M:S?\n", ":ERR?\n", ":M:S?\n", ":SO:R_M_T?\n", ":SY:R:R OFF\n",
          ":SO:R_M OFF\n"},
         {"Command " + std::string(6, '\x1b') + "\n",
          "Query :SO:R_M?\n",
          "Query :SO:R_M ON\n",
          "Enter QueryRecordingMode\n",
          "Exit QueryRecordingMode\n",
          "Query R_M Time: ",
          "Enter GetStartTimeDelayAndOpenFile\n",
          "Query :SO:R_S_D?\n",
          "Query :SO:R_S_D ",
          ":SO:R_S_D? Raw List Items: 1782900030, 0\n",
          "SLMDelay: 0\n",
          "Opened2: ",
          "Exit GetStartTimeDelayAndOpenFile\n",
          "Enter GetMarkerList\n",
          "Query :SO:R_M_T?\n",
          "Query :SO:R_M_T ",
          ":SO:R_M_T? Raw List Items: 1782900030, 1782900040, Cycle: 1\n",
          "Exit GetMarkerList\n",
          "Query :M:S?\n",
          "Query :M:S M\n",
          "Enter StopDlg\n",
          "Exit StopDlg\n",
          "Command (Query) :ERR?\n",
          "Query :M:S P\n",
          "Enter CheckDSR\n",
          "Append10: ",
          "Closed7: ",
          "Command :SO:R_M OFF\n",
          "Enter KillRecorder\n"}},
    };
    for (const Case& c : cases) {
        host = FakeHost(clock);
        // Clears the answers and flags of the case before. The objects stay where they are, which
        // the port handlers rely on.
        meter6118 = Meter6118Sim();
        meter6150 = Link6150();
        CommandTap commands;
        // Set before RecordWithMeter, since the factory looks at it while the port is being
        // opened.
        tap = &commands;
        GetMainApp().WriteProfileInt("Debug", "SndRec", 1, true, false);
        const std::size_t logBefore = testenv::ReadFileBytes(SoundRecorderLogPath()).size();
        RecordWithMeter(c.type);
        GetMainApp().WriteProfileInt("Debug", "SndRec", 0, true, false);
        tap = nullptr;
        EXPECT_TRUE(host.commErrors.empty()) << c.type;
        EXPECT_EQ(commands.commands, c.commands) << c.type;
        const std::string log = testenv::ReadFileBytes(SoundRecorderLogPath()).substr(logBefore);
        std::size_t at = 0;
        for (const std::string& line : c.logged) {
            const std::size_t found = log.find(line, at);
            ASSERT_NE(found, std::string::npos) << c.type << ": " << line << " after " << log.substr(at, 200);
            // Searching on behind the line just found makes the order count, and a line listed
            // twice, such as "Query :SO:R_M ON", has to occur twice.
            at = found + line.size();
        }
        // Switching block mode off on the way out is not logged as a command.
        EXPECT_EQ(log.find(c.type == 2 ? "Command :R:R OFF" : "Command :SY:R:R OFF",
                           log.find("Exit GetMarkerList")),
                  std::string::npos)
            << c.type;
    }
}

TEST_F(MeterRecording, AFrameLengthTheLinkCannotUseKeepsTheMeterUnframed)
{
    // Just above the longest frame the link holds, and below the shortest.
    struct Case {
        int type;
        int length;
        const char* blockModeOn;
    } cases[] = {{2, 1001, ":R:R ON\n"}, {1, 1001, ":SY:R:R ON\n"}, {2, 3, ":R:R ON\n"}};
    for (const Case& c : cases) {
        host = FakeHost(clock);
        // The last check asks only for some file call, which the calls of the case before would
        // satisfy if they stayed.
        fake.calls.clear();
        meter6118 = Meter6118Sim();
        meter6150 = Link6150();
        // Both simulators get the length; the factory connects only the one that belongs to the
        // case's type.
        meter6118.frameLength = c.length;
        meter6150.sim.frameLength = c.length;
        CommandTap commands;
        tap = &commands;
        RecordWithMeter(c.type);
        tap = nullptr;
        EXPECT_EQ(std::count(commands.commands.begin(), commands.commands.end(), c.blockModeOn), 0)
            << c.type << " " << c.length;
        EXPECT_TRUE(host.commErrors.empty()) << c.type << " " << c.length;
        // The stop at the end of RecordWithMeter does not set this flag, so a true value here
        // would mean that the session gave up over the frame length.
        EXPECT_FALSE(host.ended) << c.type << " " << c.length;
        EXPECT_FALSE(fake.Files().empty()) << "the marked sound is recorded: " << c.type << " " << c.length;
    }
}

} // namespace

