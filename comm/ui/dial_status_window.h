// The dial-up's status window (dialog 379 "Connect via Modem"): the step's text in static 1373, the
// modem's picture in control 1382 (icon 378, then the animation's icons), cancelled by its close
// button. It lives from the modem's initialisation until the connection is made or given up.
#pragma once

#include <functional>
#include <string>

#include "platform/qt/dialog.h"

class CDialStatus : public platform::Dialog {
public:
    static constexpr unsigned IDD = 379;
    static constexpr int IDC_STATUS = 1373, IDC_ANIMATION = 1382;
    static constexpr unsigned IDI_MODEM = 378;
    // The icons of animation steps 1 to 6.
    static constexpr unsigned kStepIcons[6] = {776, 777, 778, 779, 778, 777};

    // Made as a modeless window at once, centred on the parent and shown.
    explicit CDialStatus(QWidget* parent = nullptr);

    // The status text (static 1373).
    void SetStatusText(const std::string& text);
    // Handles every waiting window message; answers the cancel flag.
    bool PumpMessages();
    // The next animation step: 1 to 6, then 1 again, each with its icon.
    void AnimationStep();

    void DoDataExchange(platform::DataExchange& dx) override;
    // The close button: the cancel flag is set and the window closes.
    void OnCancel() override;

    std::string m_strStatus;
    int m_bCancel = 0;
    int m_nAnimationStep = 0;
    // Called by the cancel, before the window closes.
    std::function<void()> m_onCancel;

private:
    void ShowIcon(unsigned id);
};

// Makes this window the status window of every dial-up (comm/dial_status.h).
void InstallDialStatusWindow();
