/*
 * Keeps a sound recorder in step with a sound level meter on a serial port and decides which
 * captured seconds go into which sound file. ReadSettings has to come before StartRecorder, which
 * uses the path, format and update rate it loads. After that the recorder's level messages drive
 * the work: OnNewData watches free space and the DSR line, asks the meter for start times and
 * markers, and appends seconds. The shared position is m_tCursor, the next PC second to append,
 * while m_tPCStart and m_tSLMStart tie the PC clock to the meter's. Failures in the meter dialogue
 * go through Fail, which stops the recorder, closes the port and sets m_bEnded, so callers have to
 * return at once.
 */
#include "sound/recorder_session.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/main_app.h"
#include "app/utilities.h"
#include "comm/analyser6150_answers.h"
#include "convert/convert_6118.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/user_folders.h"
#include "sound/mixer_device.h"
#include "sound/recorder_protocol.h"

namespace {
// Upper limit in bytes for one answer, text or binary; the read buffers are one byte longer and
// start zeroed.
constexpr int kAnswerSize = 2000;
// Given to each read separately, so a binary answer, taken in four reads, can wait up to four
// times this.
constexpr int kAnswerTimeout = 10000;
// Releasing the recorder: asked once a second, given up after this many seconds.
constexpr int kReleaseSeconds = 10;

// An answer without a blank gives empty text: the marker loop then does not run, and StopDlg sees
// a state with neither M nor P.
std::string ValueAfterBlank(const std::string& answer)
{
    const std::size_t blank = answer.find(' ');
    return blank == std::string::npos ? std::string() : answer.substr(blank + 1);
}
// The first byte is widened to unsigned before its shift, since a byte of 0x80 or more moved up 24
// bits would not fit a signed int. The bytes 00 00 01 2C give 300.
std::uint32_t BigEndian32(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::string Str(unsigned id) { return LoadResourceString(id); }
// A decimal number, with its sign when one is allowed; nothing for text that is not one.
bool ParseTime(const std::string& text, std::int64_t& value, bool sign = false)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (sign && i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // A digit is required here, so empty text, blanks alone or a lone sign are refused.
    if (i == text.size() || text[i] < '0' || text[i] > '9')
        return false;
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before the multiplication: v is at most 100000000000 when it is multiplied, so
        // the result stays below about 10^12 and cannot overflow 64 bits, however many digits the
        // answer holds.
        if (v > 100000000000LL)
            return false;
        v = v * 10 + (text[i] - '0');
    }
    // ReadAnswer cuts at the line feed, so a carriage return in front of it is still here and must
    // not spoil the number.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\r'))
        ++i;
    if (i != text.size())
        return false;
    // The result is written only on success; after a refusal the caller's variable keeps its
    // value.
    value = negative ? -v : v;
    return true;
}
// A 6118 packed time (day, month, big-endian year, hour, minute, second) as calendar seconds; 0
// when it names no time.
std::time_t PackedMeterTime(const unsigned char* seven)
{
    // Four bytes of date and three of time are decoded separately; the view does not copy, so the
    // bytes have to outlive this call.
    const std::string_view bytes(reinterpret_cast<const char*>(seven), 7);
    const CZRTime time = CConvert6118::DecodePackedDateTime(bytes.substr(0, 4), bytes.substr(4, 3));
    return time.GetTime() > 0 ? time.GetTime() : 0;
}
} // namespace

// Folder and file name have to match those in WriteSoundRecorderLog, or the path given here leads
// to a different file. Empty when there is no state folder.
std::string SoundRecorderLogPath()
{
    const std::filesystem::path folder = platform::StateFolder();
    return folder.empty() ? std::string() : (folder / "ZR37XXSoundRec.log").string();
}

void WriteSoundRecorderLog(const std::string& text)
{
    // The lowest bit of the setting is read afresh for each text, so logging does not depend on
    // ReadSettings having run.
    if ((GetMainApp().GetProfileInt("Debug", "SndRec", 0, true, false) & 1) == 0)
        return;
    // Appended to a file of the user's in their state folder; left out where they have none.
    if (const std::filesystem::path folder = platform::StateFolder(); !folder.empty())
        platform::AppendUserFile(folder, "ZR37XXSoundRec.log", text);
}

// Hundredths of a decibel: 20 * log10(value) times 100. The floor of 29 keeps zero and negative
// values away from the logarithm and makes about 2925 the lowest level shown; a value of 32768
// gives about 9031.
double RecorderLevel(std::int64_t value) { return 2000.0 * std::log10(static_cast<double>(std::max<std::int64_t>(value, 29))); }

// Codes from 100 belong to the 6118 and from 200 to the 6150, numbered from 1 in the text: 101
// gives COM6118_E2 and 203 gives COM6150_E4. A code outside both ranges, such as the 0 from
// OpenPort, gives empty text.
std::string MakeCommErrorCode(int code)
{
    if (code >= 100 && code <= 198)
        return "COM6118_E" + std::to_string(code - 99);
    if (code >= 200 && code <= 298)
        return "COM6150_E" + std::to_string(code - 199);
    return {};
}

std::time_t MeterToLocalTime(std::int64_t meterTime)
{
    // Values this small count as no time, so a meter that reports 0 gives 0 here, which
    // CorrelateMarkers takes as the end of the marked sound.
    if (meterTime <= 100000)
        return 0;
    const std::time_t t = static_cast<std::time_t>(meterTime);
    // The count is split into calendar fields without a zone and put together again as local time.
    // For example 1000000000 reads 01:46:40; where local time is one hour ahead of UTC the result
    // is 999996400, the moment the PC's clock showed 01:46:40.
    std::tm clock{};
    if (!gmtime_r(&t, &clock))
        return 0;
    // The meter's clock read as local time: the zone decides whether summer time applies.
    clock.tm_isdst = -1;
    const std::time_t local = std::mktime(&clock);
    // A failed conversion is turned into 0, the one value callers test for.
    return local == static_cast<std::time_t>(-1) ? 0 : local;
}

std::string RecordingFolder(const std::string& recordingPath)
{
    // A folder of this system is taken as it is; a drive path maps to the drive's folder.
    std::string folder = recordingPath;
    // Relative text goes through the mapping too; what cannot be mapped is kept as it was given.
    if (recordingPath.empty() || recordingPath[0] != '/') {
        const auto mapped = platform::MapDosPath(recordingPath);
        if (mapped)
            folder = mapped->string();
    }
    // The closing slash lets callers put a file name directly behind the folder, as OnFatalError
    // does. Empty text stays empty, so it does not turn into the root folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

RecorderSession::RecorderSession(RecorderHost& host, CRecorderDispatch& recorder) : m_host(host), m_recorder(recorder)
{
    m_freeBytes = [](const std::string& folder) { return GetDiskFreeBytes(folder); };
}

// Closes the port only. Stopping the recorder and giving back the priority is the work of
// KillRecorder, which has to have run before.
RecorderSession::~RecorderSession() { ReleasePort(); }

// Whole UTC seconds, with the fraction cut off. The second returned is still running, which is why
// appending stops at Now() - 1.
std::int64_t RecorderSession::Now() const { return platform::CurrentClock().UtcMilliseconds() / 1000; }

void RecorderSession::Log(const std::string& text) const { WriteSoundRecorderLog(text); }

// The settings are kept apart for each meter type. An unknown type gives an empty name, and
// ReadSettings then leaves the members of that section as they were.
std::string RecorderSession::MeterSection() const
{
    switch (m_nSLMType) {
    case 0:
        return "SoundRecorder\\SLMNone";
    case 1:
        return "SoundRecorder\\SLM6150";
    case 2:
        return "SoundRecorder\\SLM6118";
    default:
        return {};
    }
}

// Bytes between two level messages: sample rate times channels times 2 bytes a sample, divided by
// the updates. At 44100 Hz, two channels and 5 updates a second that is 35280.
int RecorderSession::UpdateSize() const
{
    return SampleRate() * m_nChannels * 2 / std::max(1, m_nUpdatesPerSec);
}

void RecorderSession::ReadSettings()
{
    CMainApp& app = GetMainApp();
    m_nSLMType = app.GetProfileInt("SoundRecorder", "SLMType", 2, true, false);
    const std::string section = MeterSection();
    if (!section.empty()) {
        m_nRecordingQuality = std::clamp(app.GetProfileInt(section, "RecordingQuality", 1, true, false), 0, 2);
        m_nInputSelectorLeft = std::clamp(app.GetProfileInt(section, "InputSelectorLeft", 1, true, false), 0, 2);
        m_nInputSelectorRight = std::clamp(app.GetProfileInt(section, "InputSelectorRight", 0, true, false), 0, 2);
        // The attenuators are held within 16 bits because SetMixerForRecording subtracts such
        // values from 0xFFFF, and a larger or negative one would wrap around.
        m_nLineAttLeft = std::clamp(app.GetProfileInt(section, "LineInputAttenuatorLeft", 0, true, false), 0, 0xFFFF);
        m_nLineAttRight = std::clamp(app.GetProfileInt(section, "LineInputAttenuatorRight", 0, true, false), 0, 0xFFFF);
        m_nMikeAttLeft = std::clamp(app.GetProfileInt(section, "MikeInputAttenuatorLeft", 0, true, false), 0, 0xFFFF);
        m_nMikeAttRight = std::clamp(app.GetProfileInt(section, "MikeInputAttenuatorRight", 0, true, false), 0, 0xFFFF);
        m_nSecondsToPreRecord = app.GetProfileInt(section, "SecondsToPreRecord", 0, true, false);
        // Without a meter nothing is asked at the stop, so no method is read. A stored value other
        // than 0 counts as 1.
        if (m_nSLMType != 0)
            m_nStopMethod = app.GetProfileInt(section, "StopMethod", 1, true, false) == 0 ? 0 : 1;
        m_bUseRecordingControl = app.GetProfileInt(section, "UseRecordingControl", 0, true, false);
    }
    // The stored pre-recording is waited for as it is; a file starts no further back than the recorder
    // keeps, and never ahead of its time.
    m_nConfiguredPreRecord = std::clamp(m_nSecondsToPreRecord, 0, recorder::kLongestPreRecord);
    m_nMainThreadPriority = app.GetProfileInt("SoundRecorder", "MainThreadPriority", 0, true, false);
    app.WriteProfileInt("SoundRecorder", "MainThreadPriority", m_nMainThreadPriority, true, false);
    m_strRecordingPath = app.GetProfileString("SoundRecorder", "RecordingPath", "C:\\", true, false);
    m_strSoundFileExtension = app.GetProfileString("SoundRecorder", "SoundFileExtension", "WAV", true, false);
    const int updates = app.GetProfileInt("SoundRecorder", "UpdatesPerSec", 5, true, false);
    // The value is stored back as it was read, before the correction below: a stored 0 stays 0 in
    // the settings while the session works with 5.
    app.WriteProfileInt("SoundRecorder", "UpdatesPerSec", updates, true, false);
    // Levels are asked as often a second as stored; a rate of 0 or below would divide by zero or give
    // a negative size, and takes the default. The clock counts 1000 ms a message at one update a
    // second and 200 ms otherwise.
    m_nUpdatesPerSec = updates > 0 ? updates : 5;
    m_nStartTimeout = app.GetProfileInt("SoundRecorder", "StartTimeout", 10, true, false);
    m_bDebug = app.GetProfileInt("Debug", "SndRec", 0, true, false) & 1;
    // A selector of 0 means the side is unused, so left 1 and right 0 make one channel.
    m_nChannels = (m_nInputSelectorLeft != 0) + (m_nInputSelectorRight != 0);
}

void RecorderSession::RestorePriority()
{
    // Zero means StartRecorder left the priority alone, so there is nothing to give back. Several
    // endings call this, and a repeat merely sets the same value again.
    if (m_nMainThreadPriority != 0) {
        ::setpriority(PRIO_PROCESS, 0, m_nPriorityBefore);
        GetMainApp().WriteProfileInt("SoundRecorder", "MainThreadPriority", m_nMainThreadPriority, true, false);
    }
}

// False means that no recorder could be created and that the session has already ended, with its
// message shown; the caller must not go on to the meter.
bool RecorderSession::StartRecorder(std::int32_t window, CRecorderDispatch::Poster poster)
{
    m_window = window;
    if (m_nMainThreadPriority != 0) {
        // A priority of -1 is a valid answer of getpriority, so an error can be told only by
        // errno, which has to be cleared first.
        errno = 0;
        const int before = ::getpriority(PRIO_PROCESS, 0);
        m_nPriorityBefore = errno == 0 ? before : 0;     // given back by RestorePriority
        ::setpriority(PRIO_PROCESS, 0, -5); // refused without the right; the recorder runs anyway
    }
    Log("Starting recorder\n");
    if (!m_recorder.CreateDispatch()) {
        Log("Error: Could not create dispatch interface - terminating\n");
        RestorePriority();
        m_host.Message(Str(1828), Str(1912) + " (SR_FE_CD)");
        m_host.End();
        m_bEnded = true;
        return false;
    }
    m_recorder.SetPoster(std::move(poster));
    // Set ahead of the path, format and start calls, so the window for errors is known before the
    // recorder is given work.
    m_recorder.SetErrorWindow(window, static_cast<std::int32_t>(recorder::WM_FATALERROR));
    const std::string folder = RecordingFolder(m_strRecordingPath);
    std::error_code ec;
    // The error code overload keeps a failure from throwing; the start goes on whether or not the
    // folder could be made.
    std::filesystem::create_directories(folder, ec);
    m_recorder.RecordingPath(folder);
    m_recorder.SoundFileExtension(m_strSoundFileExtension);
    m_recorder.SetUpdateSize(UpdateSize(), 0);
    m_recorder.SetOptions(0, 1, 0, 0, 0, 1, 0);
    char line[64];
    std::snprintf(line, sizeof line, "m_hWnd: 0x%x\n", static_cast<unsigned>(window));
    Log(line);
    m_recorder.SetDataWindow(window, static_cast<std::int32_t>(recorder::WM_NEWDATA));
    // Comes last, after the folder, extension, update size and data window have been handed over.
    m_recorder.StartRecorder(SampleRate(), m_nBitsPerSample, m_nChannels);
    Log("Recorder set running\n");
    return true;
}

void RecorderSession::BeginMonitoring()
{
    m_nUpdateClock = 0;
    // Cleared before the space check, because that check sets it again when it has to end the
    // session.
    m_bStopping = false;
    // At the beginning 20 MiB have to be free, while the running check in OnNewData ends the
    // session only below 1 MiB, so a recording does not start just short of the limit.
    UpdateDiskSpace(20971520);
}

// ---- levels and the clock ----

void RecorderSession::OnNewData(std::int64_t wParam, std::int64_t lParam)
{
    // Runs for each level message of the recorder and is the session's heartbeat; there is no
    // separate timer here for the meter queries or the appending.
    Log("OnNewData\n");
    const double left = RecorderLevel(wParam), right = RecorderLevel(lParam);
    // With a single channel its level comes in the first parameter whichever side it belongs to,
    // so for the right side alone the value named left is shown in the right place.
    if (m_nInputSelectorLeft != 0 && m_nInputSelectorRight != 0)
        m_host.ShowLevels(&left, &right);
    else if (m_nInputSelectorLeft != 0)
        m_host.ShowLevels(&left, nullptr);
    else
        m_host.ShowLevels(nullptr, &left);
    // Levels are still shown while the session winds down, but no query or file step may begin:
    // the port or the recorder may already be gone.
    if (m_bStopping || m_bEnded)
        return;
    const std::int64_t now = Now();
    m_nUpdateClock += m_nUpdatesPerSec == 1 ? 1000 : 200;
    // At 5 updates a second, five messages of 200 reach 1000 and the clock returns to 0. The tests
    // for 0 further down therefore pick out this one message for the slower work.
    if (m_nUpdateClock >= 1000) {
        Log("Time: " + std::to_string(now) + "\n");
        m_nUpdateClock = 0;
        // True means that the session has ended in there, so neither host nor meter may be used
        // further.
        if (UpdateDiskSpace(1048576))
            return;
        if (m_bDebug) {
            const std::time_t t = static_cast<std::time_t>(now);
            char text[32] = {};
            ctime_r(&t, text);
            m_host.ShowClock(text);
        } else {
            m_host.ShowClock({});
        }
    }
    if (m_nSLMType == 1 || m_nSLMType == 2) {
        m_bDSR = m_link.GetDSR();
        // The DSR line tells the start: while it is on and no file is open, the meter is only
        // asked whether its recording mode still holds; once it goes off, the start time is
        // fetched.
        if (m_bDSR && !m_bRecording) {
            if (m_nUpdateClock == 0) {
                QueryRecordingMode();
                Log("Query R_M Time: " + std::to_string(Now()) + "\n");
            }
        } else if (!m_bDSR && !m_bRecording) {
            // Taken before the query, because AlignStartTime works from this moment and the
            // dialogue with the meter takes time. This branch is tried at each message rather than
            // once a second, which keeps the PC start close to the real one.
            m_tPCStart = now;
            if (GetStartTimeDelayAndOpenFile()) {
                // Zero makes the marker query below run on this same message, right after the file
                // was opened.
                m_nUpdateClock = 0;
                m_host.ShowRecording(true);
            }
        }
        if (m_bRecording && !m_bEnded && m_nUpdateClock == 0)
            GetMarkerList();
    } else if (m_nSLMType == 0 && m_bRecording && m_nUpdateClock == 0) {
        // The current second is not complete yet, so the one before it is the last that can be
        // appended.
        AppendUpTo(now - 1, "Append2: ");
    }
}

void RecorderSession::OnNewFileName(std::int64_t time)
{
    Log("OnNewFileName\n");
    MakeRecordingFileName(time);
}

std::string RecorderSession::FatalErrorText(int code, const std::string& file)
{
    // Puts the file name in place of the first %s; a text without one is returned unchanged.
    const auto naming = [&file](unsigned id) {
        std::string text = Str(id);
        if (const auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, file);
        return text;
    };
    switch (code) {
    case 1:
        return Str(1808);
    case 2:
        return Str(1829);
    case 3:
    case 4:
        return Str(1830);
    case recorder::kFileExists:
        // Without a name the text that mentions the file cannot be used, and the case goes on to
        // the general text for a file that was not written.
        if (!file.empty())
            return naming(62053);
        [[fallthrough]];
    case recorder::kFileNotWritten:
        return file.empty() ? Str(62050) : naming(62052);
    case recorder::kRecorderLost:
        return Str(62051);
    default:
        return Str(1831);
    }
}

void RecorderSession::OnFatalError(int code)
{
    // A further error after the session has ended shows no second message.
    if (m_bEnded)
        return;
    Log("Enter OnFatalError\n");
    // Set before the message is shown, so level messages and the start button do nothing in the
    // meantime. The open file is not finished through FinishFile here: after a fatal error the
    // recorder is released without further commands.
    m_bStopping = true;
    m_bRecording = false;
    m_recorder.ReleaseDispatch();
    Log("Recorder released\n");
    ReleasePort();
    Log("RS-232 released\n");
    RestorePriority();
    Log("Exit OnFatalError\n");
    // A file error names the file the recorder was writing: the one this dialog named and shows.
    std::string file;
    if (!m_strFileName.empty())
        file = RecordingFolder(m_strRecordingPath) + m_strFileName;
    m_host.Message(FatalErrorText(code, file), Str(1912) + " (SR_FE" + std::to_string(code) + ")");
    m_bEnded = true;
    m_host.End();
}

// ---- files ----

void RecorderSession::MakeRecordingFileName(std::int64_t t)
{
    // The callers that open a file pass the same time as in the second argument of OpenFile. The
    // name is kept because OnFatalError reports it later.
    m_strFileName = recorder::RecordingFileName(static_cast<std::time_t>(t), m_strSoundFileExtension);
    m_host.ShowFileName(m_strFileName);
}

// The product is formed in 64 bits and capped, because a large stored value would overflow:
// 5000000 seconds are 5000000000 ms and become 4294967295. A negative value waits 0 ms.
std::uint32_t RecorderSession::PreRecordWaitMs() const
{
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(std::max(m_nSecondsToPreRecord, 0) * std::int64_t{1000}, UINT32_MAX));
}

// Tells how many seconds before t a new file may begin. Needs the old m_tCursor, so callers ask
// before they move it.
int RecorderSession::GetPreRecordSeconds(std::int64_t t) const
{
    std::int64_t seconds;
    // A cursor other than 0 stands behind the previous file, and going back no further than that
    // keeps two files from sharing seconds. With 10 configured, a cursor of 1000 and a start at
    // 1004, 4 seconds are taken. For the first file the meter's start offset is the limit instead.
    if (m_tCursor != 0)
        seconds = std::max<std::int64_t>(0, t - m_tCursor);
    else
        seconds = m_nSLMStartOffset;
    return static_cast<int>(std::clamp<std::int64_t>(seconds, 0, m_nConfiguredPreRecord));
}

// Appends from the cursor through the given second and leaves the cursor one past it. A last
// second that lies before the cursor appends nothing, so overlapping requests do no harm.
void RecorderSession::AppendUpTo(std::int64_t last, const char* log)
{
    // Never past the last second captured: later seconds are appended when they have come.
    last = std::min(last, Now() - 1);
    for (; m_tCursor <= last; ++m_tCursor) {
        m_bAppended = true;
        m_recorder.AppendSecond(m_tCursor);
        Log(log + std::to_string(m_tCursor) + "\n");
    }
}

void RecorderSession::FinishFile(const char* appendLog, const char* closeLog)
{
    // Lets callers finish without first asking whether a file is open.
    if (!m_bRecording)
        return;
    // A file into which nothing was appended yet gets one second, so that it is not closed empty.
    if (!m_bAppended) {
        m_bAppended = true;
        m_recorder.AppendSecond(m_tCursor);
        Log(appendLog + std::to_string(m_tCursor) + "\n");
        ++m_tCursor;
    }
    // The cursor is the exclusive end of the file. It is kept after closing, since the next
    // GetPreRecordSeconds measures from it.
    m_recorder.CloseFile(m_tCursor);
    Log(closeLog + std::to_string(m_tCursor) + "\n");
    m_bRecording = false;
}

// Works as a switch: the first call opens a file, the next one finishes it.
void RecorderSession::OnStartRecording()
{
    if (m_bStopping || m_bEnded)
        return;
    if (!m_bRecording) {
        const std::int64_t now = Now();
        m_bRecording = true;
        m_host.ShowRecording(true);
        // Has to come before the cursor is changed, as the old cursor limits how far back this
        // file may reach.
        m_nSecondsToPreRecord = GetPreRecordSeconds(now);
        m_bAppended = false;
        m_tCursor = now - m_nSecondsToPreRecord;
        // No meter clock is involved here, so both times are the PC's own.
        m_recorder.OpenFile(m_tCursor, m_tCursor);
        MakeRecordingFileName(m_tCursor);
        Log("Opened3: " + std::to_string(m_tCursor) + "\n");
        m_nUpdateClock = 0;
    } else {
        m_host.ShowRecording(false);
        FinishFile("Append6: ", "Closed3: ");
    }
}

// Shows the recording time left, or ends the session when less than the limit is free. True means
// that it has ended, also when that was through an error of the meter.
bool RecorderSession::UpdateDiskSpace(std::uint64_t limit)
{
    const std::uint64_t free = m_freeBytes(RecordingFolder(m_strRecordingPath));
    if (free < limit) {
        Log("Stopping Sound Recorder, diskspace < " + std::to_string(limit) + "Bytes\n");
        m_bStopping = true;
        // The meter's recording mode is switched off before StopAll, since that closes the port.
        if (m_nSLMType == 1 || m_nSLMType == 2) {
            if (!Send(":SO:R_M OFF\n", "Command ")) {
                // Fail does the whole ending itself, so the space message is not shown as well.
                Fail(1822, 123, 228);
                return true;
            }
        }
        StopAll();
        m_host.Message(Str(1827), Str(1807));
        m_bEnded = true;
        m_host.End();
        return true;
    }
    // At 44100 Hz and two channels this is 176400 bytes a second, so 1 GiB leaves 6086 seconds and
    // is shown as 0001:41:26. Counting at least one channel keeps the divisor from being zero.
    const std::uint64_t bytesPerSecond =
        static_cast<std::uint64_t>(SampleRate()) * 16u * static_cast<std::uint64_t>(std::max(1, m_nChannels)) / 8u;
    const std::uint64_t seconds = free / bytesPerSecond;
    char text[64];
    // The hours are capped at seven digits, which keeps the number within unsigned and the text
    // within its buffer.
    std::snprintf(text, sizeof text, "%4.4u:%2.2u:%2.2u", static_cast<unsigned>(std::min<std::uint64_t>(seconds / 3600, 9999999)),
                  static_cast<unsigned>((seconds % 3600) / 60), static_cast<unsigned>(seconds % 60));
    m_host.ShowRemaining(text);
    return false;
}

// ---- ending ----

void RecorderSession::StopAll()
{
    // The file has to be closed while the recorder still takes commands, thus before KillRecorder.
    if (m_bRecording)
        FinishFile("Append12: ", "Closed9: ");
    KillRecorder();
}

void RecorderSession::ReleasePort()
{
    if (m_port.Get()) {
        // The link lets go of the port before the port is destroyed, so it is not left with a
        // pointer to something gone. Without a port nothing happens, which is why several endings
        // may call this in turn.
        m_link.SetPort(nullptr);
        m_port.Reset();
    }
}

// Stops the recorder, waits until it agrees to be released and then lets go of it and of the port.
// An open file must be finished before, as nothing can be appended afterwards.
void RecorderSession::KillRecorder()
{
    Log("Enter KillRecorder\n");
    m_recorder.StopRecorder();
    Log("Command send to stop recorder\n");
    RestorePriority();
    // Set before the waiting below, so that messages handled during Pump start no new query or
    // file.
    m_bStopping = true;
    Log("Timer stopped\n");
    bool released = false;
    // Asked once a second, for at most kReleaseSeconds in all (a question itself may take its time).
    const std::uint32_t begun = platform::CurrentClock().TickCount();
    for (;;) {
        Log("While notkilled\n");
        if (!m_recorder.IsHeld()) {
            released = true;
            break;
        }
        // Preset to 0, so a question that brings back nothing counts as a no.
        std::int32_t flag = 0;
        m_recorder.CanRelease(flag);
        if (flag) {
            released = true;
            break;
        }
        // Leaves when another full second would pass the limit: at 9000 ms one more wait is
        // allowed, at 9001 ms none. The unsigned difference stays right when the tick counter
        // wraps.
        if (platform::CurrentClock().TickCount() - begun + 1000u > kReleaseSeconds * 1000u)
            break;
        // Pumps instead of sleeping, so the host goes on handling messages while the recorder
        // finishes.
        m_host.Pump(1000);
    }
    if (!released)
        Log("Recorder did not answer within " + std::to_string(kReleaseSeconds) + " s - released anyway\n");
    // Asked again because the loop also ends when the recorder is no longer held, and then there
    // is nothing left to release.
    if (m_recorder.IsHeld()) {
        Log("Can kill now\n");
        m_recorder.ReleaseWindow(m_window);
        Log("Peak messages disabled\n");
        m_recorder.ReleaseDispatch();
        Log("Recorder stopped & released\n");
    }
    ReleasePort();
    Log("RS-232 released\n");
    Log("Exit KillRecorder\n");
}

void RecorderSession::ShowErrorAndEnd(unsigned messageId, unsigned detailId, int code)
{
    // Set ahead of StopAll, which finishes the file and may pump messages. Recorder and port are
    // released before the error is shown, so nothing keeps running behind an open message.
    m_bStopping = true;
    StopAll();
    const std::string message = messageId ? Str(messageId) : std::string();
    const std::string detail = detailId ? Str(detailId) : std::string();
    const std::string codeText = MakeCommErrorCode(code);
    Log(message + " " + detail + " " + codeText + "\n");
    ShowCommErrorCode(message, detail, code);
    m_bEnded = true;
    m_host.End();
}

void RecorderSession::ShowCommErrorCode(const std::string& message, const std::string& detail, int code)
{
    m_host.CommError(message, " - " + detail + " (" + MakeCommErrorCode(code) + ")");
}

// The common way out for a failed meter step. Each caller hands over the code for either meter,
// and the type picks the code and the heading. Afterwards the port and the recorder are gone, so
// the caller has to return.
void RecorderSession::Fail(unsigned detailId, int code6118, int code6150)
{
    ShowErrorAndEnd(Is6118() ? 735 : 679, detailId, Code(code6118, code6150));
}

// ---- the meter dialogue ----

bool RecorderSession::OpenPort()
{
    CMainApp& app = GetMainApp();
    const std::string section = Is6118() ? "ASK6118" : "ASK6150";
    const int baud = app.GetProfileInt(section, "Baud Rate", 38400, true, false);
    const int comPort = app.GetProfileInt(section, "COM Port", 2, true, false);
    // A port still held from before is given up first, so that the same one can be opened again.
    ReleasePort();
    // The setting counts ports from 1 and the call from 0: the default of 2 is passed as 1.
    m_port = CreateWindows32Port(comPort - 1, baud, 'N', 8, 1, 1, 1, 0, 1, 0);
    if (!m_port.Get() || m_port->ErrorStatus() != 0) {
        ReleasePort();
        StopAll();
        ShowCommErrorCode(PortOpenFailureText(comPort - 1), std::string(), 0);
        m_bEnded = true;
        m_host.End();
        return false;
    }
    m_link.SetPort(m_port.Get());
    // The dialogue starts unframed and with empty buffers, so old bytes are not taken for an
    // answer; StartMeter turns framing on once the length is known.
    m_link.SetBlockMode(0);
    m_link.FlushOutput();
    m_link.FlushInput();
    return true;
}

// Success means that an echo came back, not that the meter carried out the command. After a query
// the answer still has to be read, or the next read would find it.
bool RecorderSession::Send(const std::string& command, const char* logPrefix)
{
    if (logPrefix)
        Log(logPrefix + command);
    RS232* port = m_link.GetPort();
    if (!port)
        return false;
    return !EchoWriteString(port, command).empty();
}

bool RecorderSession::ReadAnswer(int size, std::string& answer)
{
    char buffer[kAnswerSize + 1] = {};
    size = std::min(size, kAnswerSize);
    if (m_link.ReadUntil(buffer, size, kAnswerTimeout, "\n") != 0)
        return false;
    // The count is held between 0 and the size asked for, so the copy cannot run past the buffer.
    answer.assign(buffer, static_cast<std::size_t>(std::max(0, std::min(m_link.GetLastCount(), size))));
    // The explicit length of 2 makes the zero byte part of the search set; without it the literal
    // would end there and only the line feed would be found.
    const std::size_t end = answer.find_first_of("\n\0", 0, 2);
    if (end != std::string::npos)
        answer.erase(end);
    return true;
}

// Reads a block made of #, one digit, as many length digits, the data and one closing byte. For
// #212 the digit 2 announces the length 12, so 13 bytes are read and 12 kept. The length rules the
// read because the data may contain line feeds, at which ReadAnswer would stop.
bool RecorderSession::ReadBinaryAnswer(std::string& data)
{
    data.clear();
    char buffer[kAnswerSize + 1] = {};
    if (m_link.ReadUntil(buffer, 50, kAnswerTimeout, "#") != 0)
        return false;
    if (m_link.Read(buffer, 1, kAnswerTimeout) != 0)
        return false;
    const char digits = buffer[0];
    if (digits < '1' || digits > '9')
        return false;
    const int d = digits - '0';
    if (m_link.Read(buffer, d, kAnswerTimeout) != 0)
        return false;
    long n = 0;
    for (int i = 0; i < d; ++i) {
        if (buffer[i] < '0' || buffer[i] > '9')
            return false;
        n = n * 10 + (buffer[i] - '0');
        // Checked after each digit, so a length of nine digits is refused long before the number
        // could overflow.
        if (n > kAnswerSize)
            return false;
    }
    // The data and the byte behind them have to fit the answer buffer.
    if (n + 1 > kAnswerSize)
        return false;
    // The byte behind the data is fetched too and dropped, so that it does not stand in front of
    // the next answer.
    if (m_link.Read(buffer, static_cast<int>(n + 1), kAnswerTimeout) != 0)
        return false;
    data.assign(buffer, static_cast<std::size_t>(n));
    return true;
}

// Opens the port and brings the meter to the point where its start can be watched. The 6118 is
// switched to recording mode here and asked to confirm it; the 6150 is only asked and must already
// be in that mode. False means that the session has already ended.
bool RecorderSession::StartMeter()
{
    CMainApp& app = GetMainApp();
    const std::string section = MeterSection();
    // Waits in steps of 100 ms with the host pumping, so that level messages are still handled
    // during a long pre-recording.
    auto waitMs = [&](std::uint32_t ms) {
        const std::uint32_t begun = platform::CurrentClock().TickCount();
        while (platform::CurrentClock().TickCount() - begun < ms)
            m_host.Pump(100);
    };
    std::string answer;
    // The frame length after the answer's first blank; none when unanswered or not one the link can use.
    auto frameLength = [this](std::string& text) -> std::optional<int> {
        if (!ReadAnswer(25, text))
            return std::nullopt;
        return comm6150::FrameLengthOfAnswer(text);
    };
    if (Is6118()) {
        // The pre-recording time passes before the meter is made ready, so the seconds a file may
        // reach back to can be captured first.
        waitMs(PreRecordWaitMs());
        if (!OpenPort())
            return false;
        // Sent before the first query because the link has just been set to unframed, and both
        // sides have to agree.
        if (!Send(":R:R OFF\n", "Command ")) {
            Fail(1822, 118, 200);
            return false;
        }
        const std::string query = ":H S;:SO:R_M ON;R_M?\n";
        if (!Send(query, "Query ")) {
            Fail(1822, 100, 201);
            return false;
        }
        if (!ReadAnswer(25, answer)) {
            Fail(1044, 101, 202);
            return false;
        }
        Log("Query " + answer + "\n");
        if (answer.find("ON") == std::string::npos) {
            Fail(1809, 102, 203);
            return false;
        }
        if (!Send(":R:R_L?\n", nullptr)) {
            Fail(1822, 119, 224);
            return false;
        }
        // A length the link cannot frame with keeps the meter unframed, as an unanswered query does.
        if (const std::optional<int> length = frameLength(answer)) {
            m_link.SetBlockSize(*length);
            // The command itself still goes out unframed; only then does the link change over.
            // Turning block mode on first would frame a command for a meter that does not expect
            // frames yet.
            const bool echoed = Send(":R:R ON\n", nullptr);
            m_link.SetBlockMode(1);
            if (!echoed) {
                Fail(1822, 120, 225);
                return false;
            }
        }
    } else {
        waitMs(2000);
        if (!OpenPort())
            return false;
        const std::string escapes(6, '\x1b');
        Log("Command " + escapes + "\n");
        if (EchoWriteString(m_link.GetPort(), escapes).empty()) {
            Fail(1822, 118, 200);
            return false;
        }
        platform::CurrentClock().Sleep(2000);
        // The result is not looked at, since the length query right after it shows whether the
        // meter responds.
        Send(":SY:R:R OFF\n", nullptr);
        if (!Send(":SY:R:R:L?\n", nullptr)) {
            Fail(1822, 119, 224);
            return false;
        }
        if (const std::optional<int> length = frameLength(answer)) {
            m_link.SetBlockSize(*length);
            const bool echoed = Send(":SY:R:R ON\n", nullptr);
            m_link.SetBlockMode(1);
            if (!echoed) {
                Fail(1822, 120, 225);
                return false;
            }
        }
        if (!Send(":SO:R_M?\n", "Query ")) {
            Fail(1822, 100, 201);
            return false;
        }
        if (!ReadAnswer(25, answer)) {
            Fail(1044, 101, 202);
            return false;
        }
        Log("Query " + answer + "\n");
        if (answer.find("ON") == std::string::npos) {
            Fail(1810, 102, 203);
            return false;
        }
    }
    const int timeOut = app.GetProfileInt(section, "CommTimeOut", 25000, true, false);
    app.WriteProfileInt(section, "CommTimeOut", timeOut, true, false);
    // The former time-out is kept for StopDlg, and the flag tells it that there is one to give
    // back.
    m_nSavedTimeOut = m_link.SetTimeOut(timeOut);
    m_bLinkTimeOutSet = true;
    return true;
}

// Makes sure that the meter is still in recording mode while its start is awaited; a meter that
// has left it ends the session, because its start could no longer be followed.
bool RecorderSession::QueryRecordingMode()
{
    Log("Enter QueryRecordingMode\n");
    if (!Send(":SO:R_M?\n", "Query ")) {
        Fail(1822, 114, 216);
        return false;
    }
    std::string answer;
    if (!ReadAnswer(50, answer)) {
        Fail(1044, 116, 218);
        return false;
    }
    Log("Query " + answer + "\n");
    if (answer.find("ON") == std::string::npos) {
        Fail(Is6118() ? 1824 : 1825, 115, 217);
        return false;
    }
    Log("Exit QueryRecordingMode\n");
    return true;
}

// The caller sets m_tPCStart first, as the file is placed by it. False covers both no start yet,
// to be tried again, and a failure that ended the session; m_bEnded tells them apart.
bool RecorderSession::GetStartTimeDelayAndOpenFile()
{
    Log("Enter GetStartTimeDelayAndOpenFile\n");
    if (!Send(":SO:R_S_D?\n", "Query ")) {
        Fail(1822, 112, 214);
        return false;
    }
    bool opened = false;
    // An answer that names no start ends the step at once.
    const auto noStart = [] { return false; };
    if (Is6118()) {
        std::string data;
        if (!ReadBinaryAnswer(data)) {
            Fail(1044, 113, 215);
            return false;
        }
        // The record needs its 12 bytes; a shorter answer names no start.
        if (data.size() < 12 || data[0] == 0)
            return noStart();
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        const std::time_t packed = PackedMeterTime(p + 1);
        const std::int64_t offset = BigEndian32(p + 8);
        const std::int64_t start = packed ? packed + offset : 0;
        Log(":SO:R_S_D? Raw List Items: " + std::to_string(start) + ", 0, " + std::to_string(offset) + "\n");
        if (start != 0) {
            // Stored before the call because GetPreRecordSeconds limits the first file by it.
            m_nSLMStartOffset = offset;
            AlignStartTime(start, 0);
            opened = true;
        }
    } else {
        std::string answer;
        if (!ReadAnswer(100, answer)) {
            Fail(1044, 113, 215);
            return false;
        }
        Log("Query " + answer + "\n");
        const std::string value = ValueAfterBlank(answer);
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos)
            return noStart();
        const std::string startText = value.substr(0, comma), delayText = value.substr(comma + 1);
        if (startText.empty() || delayText.empty())
            return noStart();
        // The text form has two fields, start and delay; the delay may carry a sign, the start may
        // not.
        Log(":SO:R_S_D? Raw List Items: " + startText + ", " + delayText + "\n");
        std::int64_t start = 0, delay = 0;
        // Nonsense times name no start. A delay only moves the PC start back, and more than an hour
        // back would have the recording append that many seconds one by one from before it began.
        if (!ParseTime(startText, start) || !ParseTime(delayText, delay, true) || delay > 3600)
            return noStart();
        if (start != 0) {
            const std::time_t local = MeterToLocalTime(start);
            if (local == 0)
                return noStart();
            AlignStartTime(local, delay);
            opened = true;
        }
    }
    Log("Exit GetStartTimeDelayAndOpenFile\n");
    return opened;
}

// Ties the two clocks together and opens the file. From here on m_tPCStart - m_tSLMStart is the
// shift with which CorrelateMarkers turns meter times into PC times.
void RecorderSession::AlignStartTime(std::int64_t meterStart, std::int64_t delay)
{
    m_nSLMDelay = delay;
    m_tSLMStart = meterStart;
    m_nSecondsToPreRecord = GetPreRecordSeconds(m_tPCStart);
    // Only a positive delay counts. With a PC start of 1000, a delay of 2 and 5 seconds of
    // pre-recording, the start becomes 998 and the cursor 993.
    if (delay > 0)
        m_tPCStart -= delay;
    m_tCursor = m_tPCStart - m_nSecondsToPreRecord;
    Log("SLMStartTime: " + std::to_string(m_tSLMStart) + "\n");
    Log("SLMDelay: " + std::to_string(m_nSLMDelay) + "\n");
    Log("PCStartTime: " + std::to_string(m_tPCStart) + "\n");
    Log("SecondsToPreRecord: " + std::to_string(m_nSecondsToPreRecord) + "\n");
    m_bAppended = false;
    // The first time says from which captured second to take sound, the second is the same moment
    // on the meter's clock, after which the file is named.
    m_recorder.OpenFile(m_tCursor, meterStart - m_nSecondsToPreRecord);
    MakeRecordingFileName(meterStart - m_nSecondsToPreRecord);
    Log("Opened2: " + std::to_string(m_tCursor) + "\n");
    m_bRecording = true;
}

// Asks for the marked sounds and hands their start and end pairs to CorrelateMarkers, which opens,
// extends or closes files. The result tells whether a new file was opened, not whether the query
// worked.
bool RecorderSession::GetMarkerList()
{
    Log("Enter GetMarkerList\n");
    if (!Send(":SO:R_M_T?\n", "Query ")) {
        Fail(1822, 110, 212);
        return false;
    }
    bool opened = false;
    if (Is6118()) {
        std::string data;
        if (!ReadBinaryAnswer(data)) {
            Fail(1044, 111, 213);
            return false;
        }
        // Only entries that lie whole inside the bytes read count.
        const auto* p = reinterpret_cast<const unsigned char*>(data.data());
        // At most five entries of 16 bytes are taken, and the first one without a 1 in front ends
        // the list. Start and end are offsets from the same packed time: offsets 3 and 8 on a time
        // T mark T+3 to T+8.
        for (std::size_t entry = 0; entry < 5 && (entry + 1) * 16 <= data.size() && p[entry * 16] == 1; ++entry) {
            const unsigned char* e = p + entry * 16;
            // An entry without a time stands for no marked sound.
            const std::time_t t = PackedMeterTime(e + 1);
            const std::int64_t start = t ? t + static_cast<std::int64_t>(BigEndian32(e + 8)) : 0;
            const std::int64_t end = t ? t + static_cast<std::int64_t>(BigEndian32(e + 12)) : 0;
            Log(":SO:R_M_T? Raw List Items: " + std::to_string(start) + ", " + std::to_string(end) +
                ", Cycle: " + std::to_string(entry + 1) + "\n");
            opened |= CorrelateMarkers(start, end);
            if (m_bEnded)
                break;
        }
    } else {
        std::string answer;
        if (!ReadAnswer(1500, answer)) {
            Fail(1044, 111, 213);
            return false;
        }
        Log("Query " + answer + "\n");
        std::string rest = ValueAfterBlank(answer);
        int pair = 0;
        // Two fields are cut off per round: 100,200,300,400 gives 100 to 200 and then 300 to 400.
        // A last value without a partner leaves both texts empty and ends the loop.
        while (!rest.empty() && !m_bEnded) {
            ++pair;
            std::string startText, endText;
            const std::size_t first = rest.find(',');
            if (first == std::string::npos) {
                rest.clear();
            } else {
                startText = rest.substr(0, first);
                const std::size_t second = rest.find(',', first + 1);
                if (second == std::string::npos) {
                    endText = rest.substr(first + 1);
                    rest.clear();
                } else {
                    endText = rest.substr(first + 1, second - first - 1);
                    rest = rest.substr(second + 1);
                }
            }
            if (startText.empty() || endText.empty())
                continue;
            Log(":SO:R_M_T? Raw List Items: " + startText + ", " + endText + ", Cycle: " + std::to_string(pair) + "\n");
            std::int64_t start = 0, end = 0;
            if (!ParseTime(startText, start) || !ParseTime(endText, end))
                continue; // nonsense times are left out
            // A time of 0 stays 0 through the conversion and so reaches CorrelateMarkers as no
            // marked sound.
            opened |= CorrelateMarkers(MeterToLocalTime(start), MeterToLocalTime(end));
        }
    }
    Log("Exit GetMarkerList\n");
    return opened;
}

bool RecorderSession::CorrelateMarkers(std::int64_t start, std::int64_t end)
{
    // No marked sound means that the current one is over, so its file is closed.
    if (start == 0) {
        if (m_bRecording) {
            m_host.ShowRecording(false);
            FinishFile("Append4: ", "Closed1: ");
        }
        return false;
    }
    // With a PC start of 1000 and a meter start of 990 the shift is 10: a marker from 990 to 995
    // becomes 1000 to 1005 and belongs to the open file, while one that starts at 1020 becomes
    // 1030 and gets a file of its own.
    const std::int64_t shift = m_tPCStart - m_tSLMStart;
    const std::int64_t startPC = start + shift, endPC = end + shift;
    Log("Corr List Items: " + std::to_string(startPC) + ", " + std::to_string(endPC) + "\n");
    if (startPC == m_tPCStart) {
        // An end before the start adds nothing. The same marker comes back with each query, and
        // the cursor makes sure that only seconds not yet written are appended.
        if (endPC >= startPC && endPC >= m_tCursor && m_bRecording)
            AppendUpTo(endPC, "Append1: ");
        return false;
    }
    // The open file is closed before the next is opened, and this also moves the cursor to where
    // the new pre-recording may begin.
    if (m_bRecording)
        FinishFile("Append5: ", "Closed2: ");
    // Both starts move by the same amount, so the shift between the clocks is unchanged for the
    // next markers.
    m_tSLMStart = start;
    m_tPCStart = startPC;
    m_nSecondsToPreRecord = GetPreRecordSeconds(startPC);
    m_tCursor = startPC - m_nSecondsToPreRecord;
    Log("SLMStartTime: " + std::to_string(m_tSLMStart) + "\n");
    Log("SLMDelay: " + std::to_string(m_nSLMDelay) + "\n");
    Log("PCStartTime: " + std::to_string(m_tPCStart) + "\n");
    m_bRecording = true;
    m_bAppended = false;
    m_host.ShowRecording(true);
    m_recorder.OpenFile(m_tCursor, start - m_nSecondsToPreRecord);
    MakeRecordingFileName(start - m_nSecondsToPreRecord);
    Log("Opened1: " + std::to_string(m_tCursor) + "\n");
    if (endPC >= startPC && endPC >= m_tCursor)
        AppendUpTo(endPC, "Append3: ");
    return true;
}

// Gives a start that has not been noticed yet the chance to open its file before the stop goes on.
// True means that the session has ended, false that the caller may continue.
bool RecorderSession::CheckDSR()
{
    Log("Enter CheckDSR\n");
    if (m_bRecording) {
        Log("Exit CheckDSR\n");
        return false;
    }
    // A hundred waits of 100 ms, so about ten seconds for the line to go off, after which the step
    // counts as failed.
    for (int waited = 0; waited < 10000; waited += 100) {
        if (!m_link.GetDSR()) {
            m_tPCStart = Now();
            GetStartTimeDelayAndOpenFile();
            Log("Exit CheckDSR\n");
            return m_bEnded;
        }
        m_host.Pump(100);
        Log("Wait for DSR\n");
    }
    Fail(1044, 117, 222);
    Log("Exit CheckDSR\n");
    return true;
}

// True means that the session is over, by a regular stop or by a failure; false leaves the
// recording running.
bool RecorderSession::StopDlg()
{
    if (m_bEnded)
        return true;
    if (m_nSLMType == 0) {
        FinishFile("Append7: ", "Closed4: ");
        KillRecorder();
        return true;
    }
    if (m_nSLMType != 1 && m_nSLMType != 2)
        return false;
    bool result = false;
    // The flag is cleared with the first use, so a second stop attempt after a refusal does not
    // set the time-out again.
    if (m_bLinkTimeOutSet) {
        m_link.SetTimeOut(m_nSavedTimeOut);
        m_bLinkTimeOutSet = false;
    }
    const std::string stateQuery = Is6118() ? ":ST?\n" : ":M:S?\n";
    // Takes a pair of codes for a missing echo and another for a missing answer, so each place
    // that asks reports its own errors. After false the session has ended.
    auto askState = [&](int code6118echo, int code6150echo, int code6118read, int code6150read,
                        std::string& state) -> bool {
        if (!Send(stateQuery, "Query ")) {
            Fail(1822, code6118echo, code6150echo);
            return false;
        }
        std::string answer;
        if (!ReadAnswer(25, answer)) {
            Fail(1044, code6118read, code6150read);
            return false;
        }
        Log("Query " + answer + "\n");
        state = ValueAfterBlank(answer);
        return true;
    };
    std::string state;
    if (!askState(103, 204, 104, 205, state))
        return true;
    // A state without M needs no question to the user: the last markers are fetched and the file
    // is closed.
    if (state.find('M') == std::string::npos) {
        if (CheckDSR())
            return true;
        // Fetched once more before closing, so that seconds marked since the last query still get
        // into the file.
        GetMarkerList();
        if (m_bEnded)
            return true;
        FinishFile(Is6118() ? "Append9: " : "Append11: ", Is6118() ? "Closed6: " : "Closed8: ");
        result = true;
    } else {
        Log("Enter StopDlg\n");
        // A copy goes into the dialogue; the member and the setting take it over only when the
        // answer is 1.
        int method = m_nStopMethod;
        const int answer = m_host.AskStop(method);
        Log("Exit StopDlg\n");
        if (answer != 1) // the recording goes on; the link keeps its time-out from before the start
            return false;
        m_nStopMethod = method;
        GetMainApp().WriteProfileInt(MeterSection(), "StopMethod", method, true, false);
        // Method 0 first brings the meter to a state with P and collects its last markers; the
        // other method closes the file at what has been appended so far.
        if (method == 0) {
            if (Is6118()) {
                if (!Send(":PAU\n", "Command ")) {
                    Fail(1822, 105, 206);
                    return true;
                }
            } else {
                if (!Send(":ERR?\n", "Command (Query) ")) {
                    Fail(1822, 105, 206);
                    return true;
                }
                // The answer is read only to clear the line, or the state query below would take
                // it for its own.
                std::string ignored;
                if (!ReadAnswer(25, ignored)) {
                    Fail(1044, 105, 207);
                    return true;
                }
            }
            result = true;
            const std::uint32_t begun = platform::CurrentClock().TickCount();
            bool paused = false;
            // The state is asked about every 100 ms until it contains P, for ten seconds at most.
            while (platform::CurrentClock().TickCount() - begun < 10000) {
                if (!askState(106, 208, 107, 209, state))
                    return true;
                if (state.find('P') != std::string::npos) {
                    paused = true;
                    break;
                }
                m_host.Pump(100);
            }
            if (!paused) {
                Fail(1823, 108, 210);
                return true;
            }
            if (CheckDSR())
                return true;
            GetMarkerList();
            if (m_bEnded)
                return true;
        }
        FinishFile(Is6118() ? "Append8: " : "Append10: ", Is6118() ? "Closed5: " : "Closed7: ");
        result = true;
    }
    // The reverse of StartMeter: the command to end framing still goes out framed, and then the
    // link follows.
    if (m_link.IsBlockMode()) {
        if (!Send(Is6118() ? ":R:R OFF\n" : ":SY:R:R OFF\n", nullptr)) {
            Fail(1822, 122, 227);
            return true;
        }
        m_link.SetBlockMode(0);
    }
    // The last command to the meter; it has to come before KillRecorder, which closes the port.
    if (!Send(":SO:R_M OFF\n", "Command ")) {
        Fail(1822, 109, 211);
        return true;
    }
    if (result)
        KillRecorder();
    return result;
}

// ---- the mixer ----

void SetMixerForRecording(CMixerDevice& mixer, int selectorLeft, int selectorRight, int lineAttLeft,
                          int lineAttRight, int mikeAttLeft, int mikeAttRight)
{
    if (!mixer.Open())
        return;
    // Selector values are 1 for line, 2 for microphone and 0 for an unused side. Index 0 is left
    // and 1 is right, so selector[1 - ch] is the opposite side.
    const int selector[2] = {selectorLeft, selectorRight};
    const int lineAtt[2] = {lineAttLeft, lineAttRight};
    const int mikeAtt[2] = {mikeAttLeft, mikeAttRight};
    for (int ch = 0; ch < 2; ++ch) {
        const int other = selector[1 - ch];
        auto line = [&](std::uint32_t v) {
            mixer.m_dwLineVolume[ch] = v;
            mixer.SetLineVolume(ch);
        };
        auto mike = [&](std::uint32_t v) {
            mixer.m_dwMikeVolume[ch] = v;
            mixer.SetMikeVolume(ch);
        };
        if (selector[ch] == 2) {
            // An attenuation is taken off full volume: 0 gives 0xFFFF and 0x1000 gives 0xEFFF.
            mike(0xFFFFu - static_cast<std::uint32_t>(mikeAtt[ch]));
            // The opposite side uses the line input, so this side of it is set to 0; otherwise its
            // sound would mix into the microphone channel. The branch for line does the same the
            // other way round.
            if (other == 1)
                line(0);
        } else if (selector[ch] == 1) {
            line(0xFFFFu - static_cast<std::uint32_t>(lineAtt[ch]));
            if (other == 2)
                mike(0);
        } else {
            // An unused side follows the input of the opposite side, with the attenuator of its
            // own channel; when both are unused, no volume is touched.
            if (other == 1)
                line(0xFFFFu - static_cast<std::uint32_t>(lineAtt[ch]));
            else if (other == 2)
                mike(0xFFFFu - static_cast<std::uint32_t>(mikeAtt[ch]));
        }
    }
    // A state of 0 goes to an input that a side uses, 1 to the input that neither uses, and -1
    // stays when no side is selected. Left on line and right unused give l = 0 and m = 1; line and
    // microphone together give 0 for both.
    int l = -1, m = -1;
    for (int ch = 0; ch < 2; ++ch) {
        const int other = selector[1 - ch];
        if (selector[ch] == 2) {
            m = 0;
            if (other != 1)
                l = 1;
        } else if (selector[ch] == 1) {
            l = 0;
            if (other != 2)
                m = 1;
        }
    }
    mixer.SetSourceStates(-1, l, -1, m, -1, -1);
    mixer.m_dwSavedWaveInVolume[0] = mixer.m_dwSavedWaveInVolume[1] = 0x8000;
    mixer.RestoreVolumes();
    mixer.Close();
}

// A mixer that cannot be opened counts as line only, so the caller offers no microphone that could
// not be set.
bool MixerOffersOnlyLineIn(CMixerDevice& mixer)
{
    if (!mixer.Open())
        return true;
    // Read before Close and kept in a local, so the answer does not depend on what closing does to
    // the members.
    const bool only = mixer.m_bHasSelector || mixer.m_nMikeChannels < 2;
    mixer.Close();
    return only;
}
