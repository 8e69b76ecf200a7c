// User prompts as a service: message boxes, text questions, file and folder choosers and progress.
// Core code (converters, transfers, the installer) asks the user only through CurrentPrompts(), so it
// runs headless in tests with ScriptedPrompts and with the window implementation in the program.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Message box style bits; the numbers are those the program's code passes around.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;
inline constexpr unsigned MB_APPLMODAL = 0x0000;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

// Answers of a message box.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The answers a message box of this style offers, in button order.
std::vector<int> ButtonsOfStyle(unsigned style);
// The answer of the default button (MB_DEFBUTTONn; the first when n is beyond the buttons).
int DefaultAnswer(unsigned style);
// The answer that declines: cancel, else no, else abort, else OK.
int DecliningAnswer(unsigned style);

// A file chooser's request.
struct FileRequest {
    bool open = true;             // open (file must exist) or save as
    bool multiple = false;        // open several files
    std::string title;            // empty: the chooser's own title
    std::string filter;           // "Phonara Files (*.phn)|*.phn|All Files (*.*)|*.*||"
    std::string defaultExtension; // without the dot, added to a typed name without one
    std::string initialPath;      // a file name or a folder
    int filterIndex = 0;          // the filter chosen at the start, counted from 1; 0 the first
    std::string checkBox;         // save chooser: a check box with this text below its controls
};

// The answer of a save chooser (ChooseSaveFile).
struct SaveChoice {
    std::string path;
    int filterIndex = 1;  // the filter chosen, counted from 1
    bool checked = false; // the state of the request's check box (false without one)
    bool operator==(const SaveChoice&) const = default;
};

// The answer of an open chooser (ChooseOpenFiles).
struct OpenChoice {
    std::vector<std::string> paths;
    int filterIndex = 1; // the filter the user left selected, counted from 1
    bool operator==(const OpenChoice&) const = default;
};

// A progress display that lives as long as this object.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetRange(std::int32_t lower, std::int32_t upper) = 0;
    virtual void SetPosition(std::int32_t position) = 0;
    // True once the user asked to cancel.
    virtual bool IsCancelled() = 0;
    // A serial transfer's position with the count of frames the line refused and had sent again; a
    // display without a line for that count shows the position only.
    virtual void SetTransferPosition(std::int32_t position, std::int32_t retransmissions)
    {
        (void)retransmissions;
        SetPosition(position);
    }
    // Has handler called on the window thread the moment the user cancels; false when this display
    // cannot say so (the caller then learns of a cancel through IsCancelled only).
    virtual bool CallOnCancel(std::function<void()> handler)
    {
        (void)handler;
        return false;
    }
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // A message box; returns one of the ID... answers offered by style.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    // A text question; none when the user cancels.
    virtual std::optional<std::string> AskText(const std::string& question, const std::string& caption,
                                               const std::string& initial) = 0;
    // Chosen files (one unless request.multiple); none when the user cancels.
    virtual std::optional<std::vector<std::string>> ChooseFiles(const FileRequest& request) = 0;
    // A save chooser that asks before it overwrites a file, adds the chosen filter's extension to a
    // name without one, and shows request.checkBox when it is not empty; none when the user cancels.
    // Without its own form it asks through ChooseFiles (the check box stays unchecked).
    virtual std::optional<SaveChoice> ChooseSaveFile(const FileRequest& request);
    // An open chooser (several files where request.multiple) that starts with request.filterIndex
    // and also answers the filter the user left selected; none when the user cancels. Without its own
    // form it asks through ChooseFiles (the filter asked for then counts as the one left selected).
    virtual std::optional<OpenChoice> ChooseOpenFiles(const FileRequest& request);
    // A chosen folder; none when the user cancels.
    virtual std::optional<std::string> ChooseFolder(const std::string& title, const std::string& initial) = 0;
    virtual std::unique_ptr<Progress> BeginProgress(const std::string& caption, bool cancellable) = 0;
    // The "Transfer Data" box of a serial transfer: the text line, the bar, the estimated time left,
    // the count of re-transmissions and Cancel (shown disabled unless cancellable). Without a box of
    // its own it shows the general progress, captioned and labelled with the text.
    virtual std::unique_ptr<Progress> BeginTransferProgress(const std::string& text, bool cancellable);
};

// The extension of a filter's first pattern ("*.txt" gives "txt"), empty for "*.*" or none; index
// counts from 1 (0 the first).
std::string FilterExtension(const std::string& filter, int index);
// The number of filters of a filter text.
int FilterCount(const std::string& filter);

// The process-wide prompt service. Until one is installed, a headless one is used that writes each
// message to standard error and answers with the declining choice.
Prompts& CurrentPrompts();
// Installs prompts (not owned; null restores the headless one); returns the previous installation.
Prompts* SetCurrentPrompts(Prompts* prompts);

// Installs prompts for the life of this object.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& prompts) : m_previous(SetCurrentPrompts(&prompts)) {}
    ~ScopedPrompts() { SetCurrentPrompts(m_previous); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* m_previous;
};

// Prompts for tests: record every question and answer from a script. Without a scripted answer a
// message box gets its declining answer, a question or chooser is cancelled, and the miss is counted.
class ScriptedPrompts : public Prompts {
public:
    enum class Kind { Message, Text, Files, Folder, Progress, SaveFile };
    struct Asked {
        Kind kind;
        std::string text; // message, question, chooser title or progress caption
        std::string caption;
        unsigned style = 0;  // message box style
        FileRequest request; // file choosers
        std::string answer;  // what was answered, for reading in failures
    };
    struct ProgressLog {
        std::vector<std::string> texts;
        std::int32_t lower = 0, upper = 0, position = 0;
        bool closed = false;
        bool transfer = false;           // the "Transfer Data" box of a serial transfer
        bool cancellable = false;
        std::int32_t retransmissions = 0; // the last count given with a position
    };

    void AnswerMessage(int answer);
    void AnswerText(std::optional<std::string> text);
    void AnswerFiles(std::optional<std::vector<std::string>> files);
    void AnswerFolder(std::optional<std::string> folder);
    void AnswerSaveFile(std::optional<SaveChoice> choice);
    // The next progress display reports a cancel once its position reaches this value.
    void CancelProgressAt(std::int32_t position);

    std::vector<Asked> AskedSoFar() const;
    // Questions that found no scripted answer of their kind.
    int Unanswered() const;
    // Progress displays begun so far, in order (kept after they close).
    std::vector<ProgressLog> Progresses() const;

    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    std::optional<std::string> AskText(const std::string& question, const std::string& caption,
                                       const std::string& initial) override;
    std::optional<std::vector<std::string>> ChooseFiles(const FileRequest& request) override;
    std::optional<SaveChoice> ChooseSaveFile(const FileRequest& request) override;
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& initial) override;
    std::unique_ptr<Progress> BeginProgress(const std::string& caption, bool cancellable) override;
    // Recorded as a progress whose log says transfer; its text is the first of its texts.
    std::unique_ptr<Progress> BeginTransferProgress(const std::string& text, bool cancellable) override;

private:
    class ScriptedProgress;
    mutable std::mutex m_mutex;
    std::deque<int> m_messageAnswers;
    std::deque<std::optional<std::string>> m_textAnswers;
    std::deque<std::optional<std::vector<std::string>>> m_fileAnswers;
    std::deque<std::optional<std::string>> m_folderAnswers;
    std::deque<std::optional<SaveChoice>> m_saveAnswers;
    std::deque<std::int32_t> m_progressCancels;
    std::vector<Asked> m_asked;
    std::vector<std::shared_ptr<ProgressLog>> m_progresses;
    int m_unanswered = 0;
};

} // namespace platform
