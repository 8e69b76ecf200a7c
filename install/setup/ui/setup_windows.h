// The setup's windows on Qt: the full-screen background, the copy dialog with its percentage bar, the
// status window, the finish dialog, the language choice and the three-page wizard, and the SetupUi
// that shows them. Controls carry their ids as object names ("1002", ...).
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <QWizard>
#include <QWizardPage>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "install/setup/setup_ui.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QFrame;
class QFileDialog;

namespace install {

// The program's pictures, drawn here: 130 (338 × 69), 152 (169 × 35), 131 and 132 (148 × 264).
QImage SetupBitmap(int id);
// The background as the window paints it, at a size.
QImage RenderSetupBackground(QSize size, bool gradient);

class CBackgroundWnd : public QWidget {
public:
    explicit CBackgroundWnd(bool gradient);
    // Fills the screen and shows itself.
    void Create();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_gradient;
};

class CCopyProgressDlg : public QDialog {
public:
    explicit CCopyProgressDlg(QWidget* parent = nullptr);
    void SetLabels(const QString& from, const QString& to);
    void SetTexts(const QString& source, const QString& destination, const QString& percent);
    QFrame* BarFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_from;
    QLabel* m_to;
    QLabel* m_source;
    QLabel* m_destination;
    QLabel* m_percent;
    QFrame* m_frame;
};

class CStatusDlg : public QDialog {
public:
    CStatusDlg(const QString& text, QWidget* parent = nullptr);
};

// F1 in these dialogs calls help (none: the help text is shown).
class CFinishDlg : public QDialog {
public:
    CFinishDlg(const QString& text, QWidget* parent = nullptr, std::function<void()> help = {});

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_help;
};

class CLanguageDlg : public QDialog {
public:
    explicit CLanguageDlg(QWidget* parent = nullptr, std::function<void()> help = {});
    // The chosen button's index; 0 unless OK ended the dialog.
    int Index() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_help;
};

// The wizard: welcome, destination folder and program group. browse turns a typed folder into the
// one chosen (the typed one when the user cancels).
class CInfoWizard : public QWizard {
public:
    CInfoWizard(WizardState& state, InstallerUi& ui, std::function<std::string(const std::string&)> browse,
                QWidget* parent = nullptr);
    // Shows the wizard modally; false for Cancel, else state holds the directory and the group.
    bool Run();

protected:
    // F1 asks for help: the instructions in a message.
    void keyPressEvent(QKeyEvent* event) override;

private:
    WizardState& m_state;
    InstallerUi& m_ui;
};

// The destination page's folder chooser in the language's words (its title and its Cancel button),
// opening in start with the file name "0.1" (OK gives that name in the folder gone to); its Help
// button ("1038") calls help (none: the help text is shown).
std::unique_ptr<QFileDialog> MakeFolderChooser(int language, const QString& start, QWidget* parent = nullptr,
                                               std::function<void()> help = {});

// The setup's windows behind the SetupUi interface.
class QtSetupUi : public SetupUi {
public:
    QtSetupUi();
    ~QtSetupUi() override;

    // The folder chooser behind ChooseDirectory: the chosen DOS path (the file name in the folder gone
    // to) for the folder the user typed (help for its Help button); none when the user cancelled.
    std::function<std::optional<std::string>(const std::string& start, const std::function<void()>& help)>
        chooseFolder;
    // The pauses (1500 ms after a finished copy and after the status window is shown) on the current
    // clock, scaled by this; the windows stay painted meanwhile.
    double waitScale = 1.0;

    void SetLanguage(int language) override { m_language = language; }
    void SetHelp(std::function<void()> help) override { m_help = std::move(help); }
    int Language() const { return m_language; }
    void ShowBackground(bool gradient) override;
    void CloseBackground() override;
    int ChooseLanguage() override;
    bool RunWizard(WizardState& state) override;
    void ShowFinish(const std::string& text) override;
    std::optional<std::string> ChooseDirectory(const std::string& start, const std::function<void()>& help) override;

    bool IsCopyDialogOpen() override;
    void ShowCopyDialog() override;
    void UpdateCopyDialog(const std::string& source, const std::string& destination,
                          const std::string& percent) override;
    void CloseCopyDialog() override;
    int MessageBox(const std::string& text, unsigned style) override;
    void Wait(int milliseconds) override;
    void ShowStatus(const std::string& text) override;
    void CloseStatus() override;

    CBackgroundWnd* Background() const { return m_background.get(); }
    CCopyProgressDlg* CopyDialog() const { return m_copy.get(); }
    CStatusDlg* StatusWindow() const { return m_status.get(); }

private:
    void RepaintBackground();

    int m_language = 1;
    std::function<void()> m_help;
    std::unique_ptr<CBackgroundWnd> m_background;
    std::unique_ptr<CCopyProgressDlg> m_copy;
    std::unique_ptr<CStatusDlg> m_status;
};

} // namespace install
