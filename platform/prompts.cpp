#include "platform/prompts.h"

#include <atomic>
#include <cstdio>

namespace platform {

std::vector<int> ButtonsOfStyle(unsigned style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int DefaultAnswer(unsigned style)
{
    auto buttons = ButtonsOfStyle(style);
    std::size_t index = (style & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int DecliningAnswer(unsigned style)
{
    auto buttons = ButtonsOfStyle(style);
    for (int choice : {IDCANCEL, IDNO, IDABORT})
        for (int b : buttons)
            if (b == choice)
                return b;
    return buttons.front();
}

namespace {
class HeadlessProgress : public Progress {
public:
    void SetText(const std::string&) override {}
    void SetRange(std::int32_t, std::int32_t) override {}
    void SetPosition(std::int32_t) override {}
    bool IsCancelled() override { return false; }
};
class HeadlessPrompts : public Prompts {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override
    {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        return DecliningAnswer(style);
    }
    std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> ChooseFiles(const FileRequest&) override { return std::nullopt; }
    std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::unique_ptr<Progress> BeginProgress(const std::string&, bool) override
    {
        return std::make_unique<HeadlessProgress>();
    }
};
HeadlessPrompts g_headless;
std::atomic<Prompts*> g_current{nullptr};
} // namespace

Prompts& CurrentPrompts()
{
    Prompts* p = g_current.load();
    return p ? *p : g_headless;
}

Prompts* SetCurrentPrompts(Prompts* prompts)
{
    return g_current.exchange(prompts);
}

} // namespace platform
