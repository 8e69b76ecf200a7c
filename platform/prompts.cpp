/*
 * Turns message box styles and file filter texts into answers, and holds the process-wide prompt
 * service with two implementations of it. Callers reach a service through CurrentPrompts(), which
 * falls back to a headless one that declines while nothing is installed. The base class builds the
 * save, open and transfer forms on ChooseFiles and BeginProgress, so an implementation without
 * forms of its own still has them. The scripted service keeps a queue of answers for each kind of
 * question, takes one from the front per call and records what was asked. Its mutex guards the
 * queues, the records and the logs its progress displays write to.
 */
#include "platform/prompts.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/encoding.h"

namespace platform {

// The list is never empty: MB_OK and type values without a case both give the single OK button.
// DefaultAnswer and DecliningAnswer rely on this when they take front().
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
    // The default-button bits hold a zero-based index shifted left by 8. MB_YESNO | MB_DEFBUTTON2
    // is 0x104, so the index is 1 and the answer IDNO; with MB_DEFBUTTON3 the index 2 is past the
    // two buttons and the first, IDYES, is answered.
    std::size_t index = (style & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int DecliningAnswer(unsigned style)
{
    auto buttons = ButtonsOfStyle(style);
    // The outer loop runs over the answers, not the buttons, so the preference decides and not the
    // button order: MB_YESNOCANCEL gives IDCANCEL although IDNO stands before it.
    for (int choice : {IDCANCEL, IDNO, IDABORT})
        for (int b : buttons)
            if (b == choice)
                return b;
    // Reached when the style offers none of the three, as with the lone OK button.
    return buttons.front();
}

namespace {

// The filters of "Name (*.a)|*.a|Other|*.b;*.c||" as (name, patterns) pairs.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = filter.find('|', start);
        // Empty parts are kept, since the loop below finds the end of the list by one. "A|*.a||"
        // splits into "A", "*.a", "" and "".
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // Parts are taken two at a time, and a last name without a pattern is dropped. An empty filter
    // text gives one empty part and so no pairs; a text without the closing bars still gives all
    // its complete pairs.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;
        out.emplace_back(parts[i], parts[i + 1]);
    }
    return out;
}

// Takes every update without showing it and never reports a cancel, so work that polls IsCancelled
// runs on to its end.
class HeadlessProgress : public Progress {
public:
    void SetText(const std::string&) override {}
    void SetRange(std::int32_t, std::int32_t) override {}
    void SetPosition(std::int32_t) override {}
    bool IsCancelled() override { return false; }
};

// Used while no window side is installed: tells standard error and declines.
class HeadlessPrompts : public Prompts {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override
    {
        // Nothing a message quotes reaches the terminal as a control sequence: each line is shown
        // escaped.
        const std::string shown = ShownInMessageLines(text);
        std::fprintf(stderr, "%s%s%s\n", ShownInMessage(caption).c_str(), caption.empty() ? "" : ": ",
                     shown.c_str());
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
        // A real object rather than null, so callers can use the display without a check.
        return std::make_unique<HeadlessProgress>();
    }
};

HeadlessPrompts g_headless;
// Null stands for the headless service. SetCurrentPrompts can therefore hand back null as the
// previous installation, and passing that null in again restores the same state.
std::atomic<Prompts*> g_current{nullptr};

} // namespace

int FilterCount(const std::string& filter)
{
    return static_cast<int>(SplitFilter(filter).size());
}

std::string FilterExtension(const std::string& filter, int index)
{
    const auto filters = SplitFilter(filter);
    if (filters.empty())
        return {};
    // An index of 0, a negative one or one past the last filter selects the first filter.
    const std::size_t i = index >= 1 && index <= static_cast<int>(filters.size()) ? index - 1 : 0;
    // Only the first pattern counts, so "*.b;*.c" is cut to "*.b"; the spaces around it are then
    // trimmed.
    std::string pattern = filters[i].second.substr(0, filters[i].second.find(';'));
    while (!pattern.empty() && pattern.front() == ' ')
        pattern.erase(0, 1);
    while (!pattern.empty() && pattern.back() == ' ')
        pattern.pop_back();
    // At least one character must follow "*.", so "*." and "readme" give no extension.
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0)
        return {};
    std::string extension = pattern.substr(2);
    // A wildcard in the rest names no single extension: "*.*" leaves "*" and gives empty. Further
    // dots are kept, so "*.tar.gz" gives "tar.gz".
    if (extension.find_first_of("*?") != std::string::npos)
        return {};
    return extension;
}

std::unique_ptr<Progress> Prompts::BeginTransferProgress(const std::string& text, bool cancellable)
{
    std::unique_ptr<Progress> progress = BeginProgress(text, cancellable);
    if (progress)
        progress->SetText(text);
    return progress;
}

std::optional<SaveChoice> Prompts::ChooseSaveFile(const FileRequest& request)
{
    // A copy is changed so that ChooseFiles sees a single-file save request whatever the caller
    // had set.
    FileRequest save = request;
    save.open = false;
    save.multiple = false;
    auto files = ChooseFiles(save);
    if (!files || files->empty())
        return std::nullopt;
    SaveChoice choice;
    choice.path = files->front();
    // ChooseFiles reports no filter, so the requested one is echoed when it exists. With two
    // filters, a request of 2 stays 2, while 0 or 3 becomes 1.
    choice.filterIndex = request.filterIndex >= 1 && request.filterIndex <= FilterCount(request.filter)
                             ? request.filterIndex
                             : 1;
    return choice;
}

std::optional<OpenChoice> Prompts::ChooseOpenFiles(const FileRequest& request)
{
    // Unlike the save form, the request's multiple flag is left as it is, and all the chosen paths
    // are passed on.
    FileRequest open = request;
    open.open = true;
    auto files = ChooseFiles(open);
    if (!files || files->empty())
        return std::nullopt;
    OpenChoice choice;
    choice.paths = std::move(*files);
    choice.filterIndex = request.filterIndex >= 1 && request.filterIndex <= FilterCount(request.filter)
                             ? request.filterIndex
                             : 1;
    return choice;
}

Prompts& CurrentPrompts()
{
    // The pointer is loaded once, so the null test and the dereference see the same value even if
    // another thread installs a service in between. The atomic covers the pointer only: an
    // installed service must outlive the use of the returned reference.
    Prompts* p = g_current.load();
    return p ? *p : g_headless;
}

Prompts* SetCurrentPrompts(Prompts* prompts)
{
    // One atomic step stores the new service and fetches the old one, so two installations at once
    // cannot both receive the same predecessor.
    return g_current.exchange(prompts);
}

// ---- ScriptedPrompts ----

class ScriptedPrompts::ScriptedProgress : public Progress {
public:
    ScriptedProgress(ScriptedPrompts& owner, std::shared_ptr<ProgressLog> log,
                     std::optional<std::int32_t> cancelAt)
        : m_owner(owner), m_log(std::move(log)), m_cancelAt(cancelAt)
    {
    }
    // Marks the log closed under the owner's mutex, so the ScriptedPrompts must outlive the
    // displays it handed out. The log itself stays in the owner's list.
    ~ScriptedProgress() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_log->closed = true;
    }
    void SetText(const std::string& text) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_log->texts.push_back(text);
    }
    void SetRange(std::int32_t lower, std::int32_t upper) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_log->lower = lower;
        m_log->upper = upper;
    }
    void SetPosition(std::int32_t position) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_log->position = position;
        // The cancel is reached at the position itself: with 50 set, 49 goes on and 50 cancels. It
        // then sticks, even if a later position is lower.
        if (m_cancelAt && position >= *m_cancelAt)
            m_cancelled = true;
    }
    void SetTransferPosition(std::int32_t position, std::int32_t retransmissions) override
    {
        {
            // The lock ends with this block because SetPosition takes the same mutex, which is not
            // recursive.
            std::lock_guard lock(m_owner.m_mutex);
            m_log->retransmissions = retransmissions;
        }
        SetPosition(position);
    }
    bool IsCancelled() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        return m_cancelled;
    }

private:
    ScriptedPrompts& m_owner;
    std::shared_ptr<ProgressLog> m_log;
    std::optional<std::int32_t> m_cancelAt;
    bool m_cancelled = false;
};

void ScriptedPrompts::AnswerMessage(int answer)
{
    std::lock_guard lock(m_mutex);
    m_messageAnswers.push_back(answer);
}

void ScriptedPrompts::AnswerText(std::optional<std::string> text)
{
    std::lock_guard lock(m_mutex);
    m_textAnswers.push_back(std::move(text));
}

void ScriptedPrompts::AnswerFiles(std::optional<std::vector<std::string>> files)
{
    std::lock_guard lock(m_mutex);
    m_fileAnswers.push_back(std::move(files));
}

void ScriptedPrompts::AnswerFolder(std::optional<std::string> folder)
{
    std::lock_guard lock(m_mutex);
    m_folderAnswers.push_back(std::move(folder));
}

void ScriptedPrompts::AnswerSaveFile(std::optional<SaveChoice> choice)
{
    std::lock_guard lock(m_mutex);
    m_saveAnswers.push_back(std::move(choice));
}

void ScriptedPrompts::CancelProgressAt(std::int32_t position)
{
    std::lock_guard lock(m_mutex);
    m_progressCancels.push_back(position);
}

std::vector<ScriptedPrompts::Asked> ScriptedPrompts::AskedSoFar() const
{
    std::lock_guard lock(m_mutex);
    return m_asked;
}

int ScriptedPrompts::Unanswered() const
{
    std::lock_guard lock(m_mutex);
    return m_unanswered;
}

std::vector<ScriptedPrompts::ProgressLog> ScriptedPrompts::Progresses() const
{
    std::lock_guard lock(m_mutex);
    // The logs are copied under the lock, so the caller's list no longer changes while displays go
    // on writing.
    std::vector<ProgressLog> out;
    for (const auto& p : m_progresses)
        out.push_back(*p);
    return out;
}

int ScriptedPrompts::MessageBox(const std::string& text, const std::string& caption, unsigned style)
{
    std::lock_guard lock(m_mutex);
    int answer;
    if (m_messageAnswers.empty()) {
        ++m_unanswered;
        answer = DecliningAnswer(style);
    } else {
        // A scripted answer is returned as it is, without a check that the style offers it.
        answer = m_messageAnswers.front();
        m_messageAnswers.pop_front();
    }
    m_asked.push_back({Kind::Message, text, caption, style, {}, std::to_string(answer)});
    return answer;
}

std::optional<std::string> ScriptedPrompts::AskText(const std::string& question, const std::string& caption,
                                                    const std::string& initial)
{
    std::lock_guard lock(m_mutex);
    std::optional<std::string> answer;
    // Only an empty queue counts as unanswered. A scripted nullopt is a planned cancel: it is
    // taken from the queue and not counted, though both are recorded as "(cancelled)".
    if (m_textAnswers.empty())
        ++m_unanswered;
    else {
        answer = m_textAnswers.front();
        m_textAnswers.pop_front();
    }
    m_asked.push_back({Kind::Text, question, caption, 0, {}, answer.value_or("(cancelled)")});
    return answer;
}

std::optional<std::vector<std::string>> ScriptedPrompts::ChooseFiles(const FileRequest& request)
{
    std::lock_guard lock(m_mutex);
    std::optional<std::vector<std::string>> answer;
    if (m_fileAnswers.empty())
        ++m_unanswered;
    else {
        answer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
    }
    // Two files are recorded as "a.txt;b.txt". A scripted empty list is recorded as an empty text,
    // which tells it from a cancel.
    std::string shown = "(cancelled)";
    if (answer) {
        shown.clear();
        for (const auto& f : *answer)
            shown += (shown.empty() ? "" : ";") + f;
    }
    m_asked.push_back({Kind::Files, request.title, {}, 0, request, shown});
    return answer;
}

// Has a queue of its own instead of going through ChooseFiles, so a test can script the filter and
// the check box too. ChooseOpenFiles is not overridden: it takes its answers from the AnswerFiles
// queue and is recorded as Kind::Files.
std::optional<SaveChoice> ScriptedPrompts::ChooseSaveFile(const FileRequest& request)
{
    std::lock_guard lock(m_mutex);
    std::optional<SaveChoice> answer;
    if (m_saveAnswers.empty())
        ++m_unanswered;
    else {
        answer = m_saveAnswers.front();
        m_saveAnswers.pop_front();
    }
    std::string shown = "(cancelled)";
    // A checked choice of a.txt with filter 2 is recorded as "[x] a.txt #2".
    if (answer)
        shown =
            (answer->checked ? "[x] " : "[ ] ") + answer->path + " #" + std::to_string(answer->filterIndex);
    m_asked.push_back({Kind::SaveFile, request.title, {}, 0, request, shown});
    return answer;
}

std::optional<std::string> ScriptedPrompts::ChooseFolder(const std::string& title, const std::string& initial)
{
    std::lock_guard lock(m_mutex);
    std::optional<std::string> answer;
    if (m_folderAnswers.empty())
        ++m_unanswered;
    else {
        answer = m_folderAnswers.front();
        m_folderAnswers.pop_front();
    }
    m_asked.push_back({Kind::Folder, title, {}, 0, {}, answer.value_or("(cancelled)")});
    return answer;
}

std::unique_ptr<Progress> ScriptedPrompts::BeginProgress(const std::string& caption, bool cancellable)
{
    std::lock_guard lock(m_mutex);
    std::optional<std::int32_t> cancelAt;
    // Cancel positions go to displays in the order they begin. One that is not cancellable uses up
    // its position too, but the return below drops it.
    if (!m_progressCancels.empty()) {
        cancelAt = m_progressCancels.front();
        m_progressCancels.pop_front();
    }
    // The log is shared between the display and m_progresses, so it can still be read after the
    // display is destroyed.
    auto log = std::make_shared<ProgressLog>();
    log->cancellable = cancellable;
    m_progresses.push_back(log);
    m_asked.push_back({Kind::Progress, caption, {}, 0, {}, {}});
    return std::make_unique<ScriptedProgress>(*this, log, cancellable ? cancelAt : std::nullopt);
}

std::unique_ptr<Progress> ScriptedPrompts::BeginTransferProgress(const std::string& text, bool cancellable)
{
    // BeginProgress and SetText each lock m_mutex themselves, so it is held here only while the
    // new log is marked as a transfer.
    std::unique_ptr<Progress> progress = BeginProgress("Transfer Data", cancellable);
    {
        std::lock_guard lock(m_mutex);
        m_progresses.back()->transfer = true;
    }
    progress->SetText(text);
    return progress;
}

} // namespace platform
