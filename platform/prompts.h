// User prompts as a service: message boxes, text questions, file and folder choosers and progress.
// (Minimal form of the service; the full one with the scripted prompts replaces this file.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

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

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

std::vector<int> ButtonsOfStyle(unsigned style);
int DefaultAnswer(unsigned style);
int DecliningAnswer(unsigned style);

struct FileRequest {
    bool open = true;
    bool multiple = false;
    std::string title;
    std::string filter; // "Phonara Files (*.phn)|*.phn|All Files (*.*)|*.*||"
    std::string defaultExtension;
    std::string initialPath;
};

class Progress {
public:
    virtual ~Progress() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetRange(std::int32_t lower, std::int32_t upper) = 0;
    virtual void SetPosition(std::int32_t position) = 0;
    virtual bool IsCancelled() = 0;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    virtual std::optional<std::string> AskText(const std::string& question, const std::string& caption,
                                               const std::string& initial) = 0;
    virtual std::optional<std::vector<std::string>> ChooseFiles(const FileRequest& request) = 0;
    virtual std::optional<std::string> ChooseFolder(const std::string& title, const std::string& initial) = 0;
    virtual std::unique_ptr<Progress> BeginProgress(const std::string& caption, bool cancellable) = 0;
};

Prompts& CurrentPrompts();
Prompts* SetCurrentPrompts(Prompts* prompts);

class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& prompts) : m_previous(SetCurrentPrompts(&prompts)) {}
    ~ScopedPrompts() { SetCurrentPrompts(m_previous); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* m_previous;
};

} // namespace platform
