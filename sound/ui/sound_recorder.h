// The sound recorder dialog: the recorder's options first, then the recorder process capturing while
// the level bars move, recordings by hand or as the 6118 or 6150 meter marks sounds, and the stop.
// The work itself is RecorderSession's; this window shows it and waits for it.
#pragma once

#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "platform/qt/dialog.h"
#include "sound/recorder_dispatch.h"
#include "sound/recorder_session.h"
#include "sound/ui/led_control.h"

class QFont;

// The recording folder in a static control of the size given: cut into lines where the text stops
// fitting (as many lines as the control is high, at most three), the last shortened with "...".
QString FitPathToControl(const QString& path, const QFont& font, int width, int height);

class CSoundRecorder : public platform::Dialog, public RecorderHost {
public:
    static constexpr unsigned IDD = 412;
    explicit CSoundRecorder(QWidget* parent = nullptr);
    ~CSoundRecorder() override;

    // The options sheet, then the window; 1717 whatever the way out.
    int DoModal() override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override;

    void OnStartRecording();
    void OnEnd();
    void OnSlider(int channel, int position);
    // The attenuation sliders' moves (1723 left, 1724 right).
    void OnLeftSlider(int position) { OnSlider(0, position); }
    void OnRightSlider(int position) { OnSlider(1, position); }

    // RecorderHost
    void ShowRecording(bool recording) override;
    void ShowFileName(const std::string& name) override;
    void ShowRemaining(const std::string& text) override;
    void ShowClock(const std::string& text) override;
    void ShowLevels(const double* left, const double* right) override;
    void Message(const std::string& text, const std::string& caption) override;
    void CommError(const std::string& text, const std::string& titleAddition) override;
    int AskStop(int& method) override;
    void Pump(std::uint32_t ms) override;
    void End() override;

    // Skips the options sheet (tests that set the settings themselves).
    bool m_bSkipOptions = false;
    // "Debug"/"SndRec" of the machine-wide shared key: whether the recorder writes its log.
    std::int32_t m_bWriteLog = 0;
    RecorderSession& Session() { return *m_session; }
    pid_t RecorderPid() const { return m_recorder.Pid(); }
    CLED m_ledLeft, m_ledRight;
    QPointer<QSlider> m_sliders[2];

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StartSequence();
    void StartTimedOut();
    void Running();
    void EnableControls(bool on);
    // Ends the start's wait cursor.
    void StartOver();

    CRecorderDispatch m_recorder;
    std::unique_ptr<RecorderSession> m_session;
    // How long the start waits for the recorder's first level ("startTimeout").
    QTimer m_startTimer{this};
    bool m_bWaitingForFirst = false;
    bool m_bEnded = false;
    int m_nPumping = 0;
    bool m_bInHandler = false;
    bool m_bStarting = false;
};
