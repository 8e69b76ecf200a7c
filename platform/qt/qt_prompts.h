// The prompt service on Qt: message boxes, questions, file and folder choosers and progress shown as
// windows over the active window. AppMessageBox asks through whatever prompt service is installed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/prompts.h"

class QWidget;

namespace platform {

class QtPrompts : public Prompts {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    std::optional<std::string> AskText(const std::string& question, const std::string& caption,
                                       const std::string& initial) override;
    // The file dialog (FileDialog): every name typed or picked comes back, whatever the filter shows;
    // it starts with the request's filter.
    std::optional<std::vector<std::string>> ChooseFiles(const FileRequest& request) override;
    std::optional<OpenChoice> ChooseOpenFiles(const FileRequest& request) override;
    // A save dialog with the request's check box (object name "saveChooserCheckBox") below its
    // controls. After it closes, the paint events waiting for the windows behind it are dispatched
    // (nothing else is taken from the queue).
    std::optional<SaveChoice> ChooseSaveFile(const FileRequest& request) override;
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& initial) override;
    std::unique_ptr<Progress> BeginProgress(const std::string& caption, bool cancellable) override;
    // The box that InstallTransferBox gave, else the general progress.
    std::unique_ptr<Progress> BeginTransferProgress(const std::string& text, bool cancellable) override;

    // The window that shows a serial transfer (the application installs its "Transfer Data" box;
    // an empty maker restores the general progress).
    using TransferBoxMaker =
        std::function<std::unique_ptr<Progress>(const std::string& text, bool cancellable)>;
    static void InstallTransferBox(TransferBoxMaker maker);
};

// The window a prompt, a progress box or another window the program opens on its own is owned by:
// the active window, unless that window closes by itself (the splash screen, whose timer ends it
// while a prompt may still be open), whose owner stands for it.
QWidget* PromptOwner();

// "Phonara Files (*.phn)|*.phn|All Files (*.*)|*.*||" as Qt's "Phonara Files (*.phn);;All Files (*.*)".
std::string QtFileFilter(const std::string& filter);

// A message box with the application's title as caption, through the installed prompt service.
int AppMessageBox(const std::string& text, unsigned style = MB_OK);
int AppMessageBox(unsigned stringId, unsigned style = MB_OK);

} // namespace platform
