// A setup UI for tests: answers come from a script (a file of lines or set directly), everything shown
// is kept. Lines of an answer file:
//   language N        the language button N (0 English ... 4 Spanish)
//   wizard DIR|GROUP  Next with DIR typed on page 2 (repeated while the page refuses it), Finish with
//                     GROUP; an empty part keeps what the page showed
//   wizard cancel     Cancel in the wizard
//   answer ID         the next message box's answer (ok, cancel, abort, retry, ignore, yes, no)
#pragma once

#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "install/setup/setup_ui.h"

namespace install {

class ScriptedSetupUi : public SetupUi {
public:
    // Reads an answer file; false when it cannot be read or holds a line it does not know.
    bool LoadAnswers(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#')
                continue;
            std::size_t blank = line.find(' ');
            std::string word = line.substr(0, blank);
            std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
            if (word == "language") {
                languageAnswer = std::atoi(rest.c_str());
            } else if (word == "wizard") {
                wizardAnswers.push_back(rest);
            } else if (word == "answer") {
                int id = AnswerId(rest);
                if (!id)
                    return false;
                answers.push_back(id);
            } else {
                return false;
            }
        }
        return true;
    }
    static int AnswerId(const std::string& name)
    {
        const char* names[] = {"", "ok", "cancel", "abort", "retry", "ignore", "yes", "no"};
        for (int id = 1; id <= 7; ++id)
            if (name == names[id])
                return id;
        return 0;
    }

    // InstallerUi, as the scripted stand-in does it.
    bool IsCopyDialogOpen() override { return m_copy.IsCopyDialogOpen(); }
    void ShowCopyDialog() override
    {
        m_copy.ShowCopyDialog();
        events.push_back("show");
    }
    void UpdateCopyDialog(const std::string& s, const std::string& d, const std::string& p) override
    {
        m_copy.UpdateCopyDialog(s, d, p);
        percents.push_back(p);
        events.push_back("update " + s + " -> " + d + " " + p);
    }
    void CloseCopyDialog() override
    {
        m_copy.CloseCopyDialog();
        events.push_back("close");
    }
    int MessageBox(const std::string& text, unsigned style) override
    {
        messages.push_back(text);
        m_copy.answers.clear();
        if (!answers.empty()) {
            m_copy.answers.push_back(answers.front());
            answers.pop_front();
        }
        return m_copy.MessageBox(text, style);
    }
    void Wait(int ms) override { waited += ms; }
    void ShowStatus(const std::string& text) override { events.push_back("status " + text); }
    void CloseStatus() override { events.push_back("close status"); }

    void SetLanguage(int language) override { this->language = language; }
    void ShowBackground(bool gradient) override
    {
        events.push_back(gradient ? "background gradient" : "background plain");
    }
    void CloseBackground() override { events.push_back("background closed"); }
    int ChooseLanguage() override
    {
        events.push_back("language dialog");
        return languageAnswer;
    }
    bool RunWizard(WizardState& state) override
    {
        wizardShown = state;
        events.push_back("wizard");
        if (wizardAnswers.empty())
            return true;
        while (!wizardAnswers.empty()) {
            std::string answer = wizardAnswers.front();
            wizardAnswers.pop_front();
            if (answer == "cancel")
                return false;
            std::size_t bar = answer.find('|');
            std::string directory = answer.substr(0, bar);
            std::string group = bar == std::string::npos ? std::string() : answer.substr(bar + 1);
            if (directory.empty())
                directory = state.directory;
            if (!AcceptDestination(*this, state.language, directory, state.driveExists))
                continue;
            state.directory = directory;
            if (!group.empty())
                state.group = group;
            return true;
        }
        return false;
    }
    void ShowFinish(const std::string& text) override
    {
        finishText = text;
        events.push_back("finish");
    }
    void SetHelp(std::function<void()> given) override { help = std::move(given); }
    std::optional<std::string> ChooseDirectory(const std::string& start, const std::function<void()>& help) override
    {
        events.push_back("choose " + start);
        if (help && helpInChooser)
            help();
        return chosenDirectory;
    }

    std::vector<std::string> events;
    std::vector<std::string> percents;
    std::vector<std::string> messages;
    std::deque<int> answers;
    int waited = 0;
    int language = 1;
    int languageAnswer = 0;
    std::deque<std::string> wizardAnswers;
    WizardState wizardShown;
    std::string finishText;
    // What the folder chooser hands back (none: cancelled), and whether its Help is pressed first.
    std::optional<std::string> chosenDirectory;
    // What the setup's windows would call for F1.
    std::function<void()> help;
    bool helpInChooser = false;

private:
    ScriptedInstallerUi m_copy;
};

} // namespace install
