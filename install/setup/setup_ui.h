// What the setup run shows besides the copying: the background, the language choice, the wizard
// (destination folder and program group), and the finish dialog. The setup's windows implement it.
#pragma once

#include <functional>
#include <optional>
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
    // The destination page's Browse: the folder chosen from the typed one (the typed one when none was
    // chosen). None: the windows' own chooser.
    std::function<std::string(const std::string&)> browse;
    // Every help request of the wizard and its folder chooser. None: the help text shown directly.
    std::function<void()> help;
};

class SetupUi : public InstallerUi {
public:
    // The language every later text is in (1 English ... 5 Spanish).
    virtual void SetLanguage(int language) = 0;
    // What every help request of the setup's windows calls (F1 in its dialogs).
    virtual void SetHelp(std::function<void()> help) { (void)help; }
    // gradient: the blue gradient; else the plain style.
    virtual void ShowBackground(bool gradient) = 0;
    virtual void CloseBackground() = 0;
    // The index of the chosen language button (0 English ... 4 Spanish); 0 when closed otherwise.
    virtual int ChooseLanguage() = 0;
    // False when the user cancelled; else state holds the chosen directory and group.
    virtual bool RunWizard(WizardState& state) = 0;
    virtual void ShowFinish(const std::string& text) = 0;
    // The folder chooser opened in the DOS folder start, in the language's words; help answers its
    // Help button. The chosen DOS folder, ending in a backslash; none when the user cancelled.
    virtual std::optional<std::string> ChooseDirectory(const std::string& start, const std::function<void()>& help)
    {
        (void)start;
        (void)help;
        return std::nullopt;
    }
};

// What every help request of the setup shows, with the information icon.
std::string SetupHelpText();

// The wizard's destination page on Next: true to go on; else the message was shown.
bool AcceptDestination(InstallerUi& ui, int language, const std::string& directory,
                       const std::function<bool(char)>& driveExists);

} // namespace install
