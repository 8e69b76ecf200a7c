// What the setup run shows besides the copying: the background, the language choice, the wizard
// (destination folder and program group), and the finish dialog. The setup's windows implement it.
#pragma once

#include <functional>
#include <string>

#include "install/setup/installer_ui.h"

namespace install {

// What the wizard starts with and hands back.
struct WizardState {
    int language = 1;
    std::string appName;
    std::string directory;
    std::string group;
    std::string groupList;
    // Whether a drive letter is known here (the destination check).
    std::function<bool(char)> driveExists;
};

class SetupUi : public InstallerUi {
public:
    // The language every later text is in (1 English ... 5 Spanish).
    virtual void SetLanguage(int language) = 0;
    // gradient: the blue gradient; else the plain style.
    virtual void ShowBackground(bool gradient) = 0;
    virtual void CloseBackground() = 0;
    // The index of the chosen language button (0 English ... 4 Spanish); 0 when closed otherwise.
    virtual int ChooseLanguage() = 0;
    // False when the user cancelled; else state holds the chosen directory and group.
    virtual bool RunWizard(WizardState& state) = 0;
    virtual void ShowFinish(const std::string& text) = 0;
};

// The wizard's destination page on Next: true to go on; else the message was shown.
bool AcceptDestination(InstallerUi& ui, int language, const std::string& directory,
                       const std::function<bool(char)>& driveExists);

} // namespace install
