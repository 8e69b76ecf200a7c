// The recorder's set-up dialogs, one per meter type (6118, 6150, None/Direct): inputs, attenuation,
// quality, pre-recording and the choice of the system's mixer, with the recorder running so that
// the level bars move as the sliders do.
#pragma once

#include <QPointer>
#include <QSlider>
#include <memory>
#include <string>

#include "platform/qt/dialog.h"
#include "sound/recorder_dispatch.h"
#include "sound/ui/led_control.h"

class CSoundRecorderSetup : public platform::Dialog {
public:
    // type: 2 the 6118 (template 414), 1 the 6150 (1725), 0 None/Direct (1726). The recorder process
    // is reached through recorder (a new dispatch when none is given).
    explicit CSoundRecorderSetup(int type, QWidget* parent = nullptr,
                                 std::unique_ptr<CRecorderDispatch> recorder = nullptr);
    ~CSoundRecorderSetup() override;

    // The nine settings of the meter's section into the members, and back (both inputs Off, which OK
    // refuses, leaves the stored inputs as they are).
    void Load();
    void Save() const;
    static std::string Section(int type);

    int DoModal() override;
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnCancel() override;
    platform::LRESULT OnMessage(unsigned msg, platform::WPARAM wp, platform::LPARAM lp) override;
    bool OnControlNotify(unsigned id, unsigned code) override;

    // The spin's step of the pre-recording seconds (+1 up, -1 down), kept within 0 to 10.
    void StepPreRecord(int delta);
    void FillInputCombos();
    void FillQualityCombo();
    void ApplyMixer();
    void OnSelChange(int channel);
    // The input combos' selection changes (1258 left, 1259 right).
    void OnSelChangeLeft() { OnSelChange(0); }
    void OnSelChangeRight() { OnSelChange(1); }
    void OnUseWindowsMixer();
    void OnShowMixer();
    void OnSlider(int channel, int position);
    void OnNewData(std::int64_t wParam, std::int64_t lParam);
    void OnFatalError(int code);
    void KillRecorder();

    int m_nType;
    int m_nInputLeft = -1, m_nInputRight = -1, m_nQuality = -1;
    int m_nPreRecord = 0;
    int m_bUseWindowsMixer = 0;
    int m_nLineAttLeft = 0, m_nLineAttRight = 0, m_nMikeAttLeft = 0, m_nMikeAttRight = 0;
    int m_nSliderLeft = 0, m_nSliderRight = 0;
    int m_nMainThreadPriority = 0; // "SoundRecorder"/"MainThreadPriority" as read at the start
    CLED m_ledLeft, m_ledRight;
    QPointer<QSlider> m_sliders[2];
    std::unique_ptr<CRecorderDispatch> m_pRecorder;
    CRecorderDispatch& m_recorder;
    bool m_bEnded = false;
    bool m_bKilling = false;
    int m_nEndCode = 0;

protected:
    bool event(QEvent* e) override;
    // While the recorder is being released the window's close is dropped (and logged).
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_bFilling = false;
};

// The set-up of each meter type.
class CSoundRecorderSetup6118 : public CSoundRecorderSetup {
public:
    explicit CSoundRecorderSetup6118(QWidget* parent = nullptr) : CSoundRecorderSetup(2, parent) {}
};
class CSoundRecorderSetup6150 : public CSoundRecorderSetup {
public:
    explicit CSoundRecorderSetup6150(QWidget* parent = nullptr) : CSoundRecorderSetup(1, parent) {}
};
class CSoundRecorderSetupNone : public CSoundRecorderSetup {
public:
    explicit CSoundRecorderSetupNone(QWidget* parent = nullptr) : CSoundRecorderSetup(0, parent) {}
};

// The process's mixer program ("SoundRecorder"/"MixerProgram", default "pavucontrol --tab=4"),
// started in the background; the system's text of the error when it could not be started.
std::string StartMixerProgram();
