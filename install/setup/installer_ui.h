// What the copying shows: the copy dialog (source, destination, percentage), the installer's message
// boxes, and the pause after a finished kit. The setup's windows implement it; tests script it.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/prompts.h"

namespace install {

class InstallerUi {
public:
    virtual ~InstallerUi() = default;
    virtual bool IsCopyDialogOpen() = 0;
    virtual void ShowCopyDialog() = 0;
    virtual void UpdateCopyDialog(const std::string& source, const std::string& destination,
                                  const std::string& percent) = 0;
    virtual void CloseCopyDialog() = 0;
    // A message box of the setup (caption "Zerant Setup"); the answer is an IDxxx of platform/prompts.h.
    virtual int MessageBox(const std::string& text, unsigned style) = 0;
    // Waits; the windows stay painted, the user's input is not handled.
    virtual void Wait(int milliseconds) = 0;
    // The status window: shown with a text until closed.
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void CloseStatus() = 0;
};

// A stand-in that keeps what was shown and answers message boxes from a script (without an answer:
// the declining one, Abort, No, Cancel or OK).
class ScriptedInstallerUi : public InstallerUi {
public:
    bool IsCopyDialogOpen() override { return open; }
    void ShowCopyDialog() override
    {
        open = true;
        events.push_back("show");
    }
    void UpdateCopyDialog(const std::string& source, const std::string& destination,
                          const std::string& percent) override
    {
        percents.push_back(percent);
        events.push_back("update " + source + " -> " + destination + " " + percent);
    }
    void CloseCopyDialog() override
    {
        open = false;
        events.push_back("close");
    }
    int MessageBox(const std::string& text, unsigned style) override
    {
        messages.push_back(text);
        if (!answers.empty()) {
            int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        switch (style & platform::MB_TYPEMASK) {
        case platform::MB_ABORTRETRYIGNORE:
            return platform::IDABORT;
        case platform::MB_YESNO:
            return platform::IDNO;
        case platform::MB_OKCANCEL:
            return platform::IDCANCEL;
        default:
            return platform::IDOK;
        }
    }
    void Wait(int milliseconds) override { waited += milliseconds; }
    void ShowStatus(const std::string& text) override { events.push_back("status " + text); }
    void CloseStatus() override { events.push_back("close status"); }

    bool open = false;
    std::vector<std::string> events;
    std::vector<std::string> percents;
    std::vector<std::string> messages;
    std::deque<int> answers;
    int waited = 0;
};

} // namespace install
