// The sound recorder's work without its window: settings, the recorder process, hand recording,
// the level display's clock, the free-space watch and, with a 6118 or 6150 meter on the serial link,
// the meter dialogue that decides which seconds go into which file. The window (CSoundRecorder) gives
// a RecorderHost for what the user sees and for waiting; tests give their own.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "comm/serial_link.h"
#include "sound/recorder_dispatch.h"

// The recorder's debug log, appended to ZR37XXSoundRec.log in the program's state folder
// ($XDG_STATE_HOME/phonara, else ~/.local/state/phonara) while bit 0 of "Debug"/"SndRec" is set, as a
// file of the user's (platform/user_folders.h); left out where the user has no such folder. The path
// is empty then.
void WriteSoundRecorderLog(const std::string& text);
std::string SoundRecorderLogPath();

// Level of a recorder value: 2000 × log10(v), values below 29 counting as 29.
double RecorderLevel(std::int64_t value);
// "COM6118_E<n>" for codes 100 to 198, "COM6150_E<n>" for 200 to 298, else empty.
std::string MakeCommErrorCode(int code);
// A 6150 time (seconds that read as UTC give the meter's clock) as PC calendar time, with the
// zone's summer time; 0 for times up to 100000.
std::time_t MeterToLocalTime(std::int64_t meterTime);
// The folder of "RecordingPath" on this system ("C:\a\b\" is a folder below drive C's folder).
std::string RecordingFolder(const std::string& recordingPath);

class RecorderHost {
public:
    virtual ~RecorderHost() = default;
    // 1718 "MONITORING"/"RECORDING", 1716 "Start Recording"/"Stop Recording", indicator 1472.
    virtual void ShowRecording(bool recording) = 0;
    virtual void ShowFileName(const std::string& name) = 0;
    virtual void ShowRemaining(const std::string& text) = 0;
    virtual void ShowClock(const std::string& text) = 0;
    // The bars' values; a side that is not given stays as it was.
    virtual void ShowLevels(const double* left, const double* right) = 0;
    virtual void Message(const std::string& text, const std::string& caption) = 0;
    virtual void CommError(const std::string& text, const std::string& titleAddition) = 0;
    // The stop dialog with the method preselected: 1 (OK, method chosen) or 2 (Cancel).
    virtual int AskStop(int& method) = 0;
    // Lets ms pass on the current clock while the window stays responsive (level messages and
    // WM_CLOSE dropped, the controls that start work disabled).
    virtual void Pump(std::uint32_t ms) = 0;
    // Ends the dialog (code 1717).
    virtual void End() = 0;
};

class RecorderSession {
public:
    static constexpr int kEndCode = 1717;

    RecorderSession(RecorderHost& host, CRecorderDispatch& recorder);
    ~RecorderSession();

    // Reads the settings of "SoundRecorder" and of the meter's section (start step 4); clamps
    // "UpdatesPerSec" to 1 or 5.
    void ReadSettings();
    // Steps 8 and 9: creates and starts the recorder process, posting to window through poster. False
    // (after the message) when it cannot be created.
    bool StartRecorder(std::int32_t window, CRecorderDispatch::Poster poster);
    // Step 12 for the meters: the start dialogue; false when it failed (the dialog was ended).
    bool StartMeter();
    // Step 13: monitoring begins.
    void BeginMonitoring();

    void OnNewData(std::int64_t wParam, std::int64_t lParam);
    void OnNewFileName(std::int64_t time);
    void OnFatalError(int code);
    void OnStartRecording();
    // The stop sequence; true when the dialog ends.
    bool StopDlg();
    void StopAll();
    void KillRecorder();
    void ShowErrorAndEnd(unsigned messageId, unsigned detailId, int code);
    // The communication error box: the message as its body, " - detail (code text)" added to its title.
    void ShowCommErrorCode(const std::string& message, const std::string& detail, int code);
    // True when it stopped the recorder for lack of space.
    bool UpdateDiskSpace(std::uint64_t limit);
    int GetPreRecordSeconds(std::int64_t t) const;
    // The milliseconds waited for the stored pre-recording to fill before the first recording (none
    // for a negative setting; at most what the tick count can measure).
    std::uint32_t PreRecordWaitMs() const;

    // The meter dialogue (also run by StopDlg and OnNewData).
    bool QueryRecordingMode();
    bool GetStartTimeDelayAndOpenFile();
    void AlignStartTime(std::int64_t meterStart, std::int64_t delay);
    bool GetMarkerList();
    bool CorrelateMarkers(std::int64_t start, std::int64_t end);
    bool CheckDSR();

    // The fatal error's text; a file error names file when it is given.
    static std::string FatalErrorText(int code, const std::string& file = {});

    // Settings and state, public for the window and the tests.
    int m_nSLMType = 2;
    int m_nSampleRates[3] = {11025, 22050, 44100};
    int m_nBitsPerSample = 16;
    int m_nChannels = 0;
    int m_nUpdatesPerSec = 1;
    int m_nRecordingQuality = 1;
    int m_nInputSelectorLeft = 1, m_nInputSelectorRight = 0;
    int m_nLineAttLeft = 0, m_nLineAttRight = 0, m_nMikeAttLeft = 0, m_nMikeAttRight = 0;
    int m_nSecondsToPreRecord = 0;
    int m_nConfiguredPreRecord = 0;
    int m_nStopMethod = 1;
    int m_bUseRecordingControl = 0;
    int m_nMainThreadPriority = 0;
    int m_nStartTimeout = 10;
    int m_bDebug = 0;
    std::string m_strRecordingPath = "C:\\";
    std::string m_strSoundFileExtension = "WAV";
    bool m_bRecording = false;
    bool m_bStopping = true;
    bool m_bEnded = false;
    int m_nUpdateClock = 0;
    int m_bDSR = 0;
    bool m_bAppended = false;
    std::int64_t m_tPCStart = 0, m_tSLMStart = 0, m_nSLMDelay = 0;
    std::int64_t m_tCursor = 0;
    std::int64_t m_nSLMStartOffset = 0;
    std::string m_strFileName;
    // The free bytes of the recording folder (tests replace it).
    std::function<std::uint64_t(const std::string&)> m_freeBytes;

    // The meter section ("SoundRecorder\SLM6118" ...), or empty for an unknown type.
    std::string MeterSection() const;
    int SampleRate() const { return m_nSampleRates[m_nRecordingQuality >= 0 && m_nRecordingQuality <= 2 ? m_nRecordingQuality : 1]; }
    int UpdateSize() const;
    std::int32_t Window() const { return m_window; }
    CSerialLink& Link() { return m_link; }
    bool HoldsPort() const { return m_port.Get() != nullptr; }
    std::int64_t Now() const;

private:
    bool OpenPort();
    bool Send(const std::string& command, const char* logPrefix);
    bool ReadAnswer(int size, std::string& answer);
    bool ReadBinaryAnswer(std::string& data);
    bool Is6118() const { return m_nSLMType == 2; }
    int Code(int code6118, int code6150) const { return Is6118() ? code6118 : code6150; }
    void Fail(unsigned detailId, int code6118, int code6150);
    void FinishFile(const char* appendLog, const char* closeLog);
    void AppendUpTo(std::int64_t last, const char* log);
    void MakeRecordingFileName(std::int64_t t);
    void ReleasePort();
    void RestorePriority();
    int m_nPriorityBefore = 0; // the program's priority before the recorder raised it
    void Log(const std::string& text) const;

    RecorderHost& m_host;
    CRecorderDispatch& m_recorder;
    std::int32_t m_window = 0;
    CRS232Ptr m_port;
    CSerialLink m_link;
    int m_nSavedTimeOut = 10000;
    bool m_bLinkTimeOutSet = false;
};

class CMixerDevice;
// Sets the card for recording: each channel's input volume (0xFFFF minus its attenuator), the
// recorded sources, the wave-in volumes at half, then the saved volumes back; opens and closes.
void SetMixerForRecording(CMixerDevice& mixer, int selectorLeft, int selectorRight, int lineAttLeft,
                          int lineAttRight, int mikeAttLeft, int mikeAttRight);
// The inputs the card offers: true when it has a selector or fewer than two microphone channels
// (then only "Off" and "Line-In").
bool MixerOffersOnlyLineIn(CMixerDevice& mixer);
