/*
 * Runs the progress display and the cancel dialogue of long operations that may nest. Constructing
 * an operation takes its level from the shared nesting count and passes it to the installed
 * implementation, whose Start resets the shared state when the operation is the outermost. Polling
 * leads to Refresh, which does nothing until a delay has passed, then shows the status line, pumps
 * messages and may ask about a cancel. The answers are static members, so a whole chain of nested
 * operations sees them. Operations have to end in the reverse order of their start, because levels
 * and saved settings follow the count.
 */
#include "grid/features/gx_long_operation.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "grid/engine/gx_library_state.h"
#include "platform/clock.h"
#include "platform/prompts.h"

std::uint32_t CGXLongOperation::s_nFirstDelay = 750;
std::uint32_t CGXLongOperation::s_nRepeatDelay = 1500;
bool CGXLongOperation::s_bAbortWait = true;
int CGXLongOperation::s_nPercentDone = -1;
int CGXLongOperation::s_nLevelForPercent = -1;
bool CGXLongOperation::s_bCanAbort = true;
bool CGXLongOperation::s_bCanRollback = false;
bool CGXLongOperation::s_bAbortConfirmed = false;
bool CGXLongOperation::s_bRollbackConfirmed = false;
bool CGXLongOperation::s_bCancelKey = false;
bool CGXLongOperation::s_bStarted = false;
int CGXLongOperation::s_nSpinner = 0;
int CGXLongOperation::s_nNesting = 0;

GXLongOperationHooks& GXGetLongOperationHooks()
{
    // One instance serves every caller. Its functions are empty until someone sets them, so each
    // use tests the function before calling it.
    static GXLongOperationHooks hooks;
    return hooks;
}

namespace {

CGXAbstractLongOperationImp* Imp()
{
    return GXGetLibraryState()->m_pLongOperationImp;
}

// The library's texts of long operations (loaded with its resource strings; empty before).
const std::string& Text(unsigned id)
{
    // Static, because callers keep the address of the returned text in m_pStatusText.
    static const std::string none;
    const auto& ids = kGXLongOperationTextIds;
    // The position of an id in the table is also the position of its text, so both arrays must
    // keep the same order.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return GXGetLibraryState()->m_sLongOperationTexts[i];
    return none;
}

constexpr std::size_t kStatusChars = 127;

// The status text of each running nesting level and whether the level owns it (a copy kept by the
// level's operation); levels deeper than the tables keep none. An inner operation shows the text of
// the one it runs in.
std::array<const std::string*, 64> g_levelTexts{};
std::array<bool, 64> g_levelOwnsText{};

bool InTables(int level)
{
    return level >= 0 && static_cast<std::size_t>(level) < g_levelTexts.size();
}

void SetLevelText(int level, const std::string* text, bool owned)
{
    if (InTables(level)) {
        g_levelTexts[static_cast<std::size_t>(level)] = text;
        g_levelOwnsText[static_cast<std::size_t>(level)] = owned;
    }
}

// Before the first status update of a chain the first delay counts from the operation's start;
// afterwards the repeat delay from its last update. Unsigned differences stay right across the
// tick count's wrap.
bool StatusDueAt(const CGXLongOperation& op, std::uint32_t now)
{
    // With a start at 4294967000 and a tick count now of 454, the difference is 296 + 454 = 750,
    // which just reaches the default first delay.
    return CGXLongOperation::s_bStarted ? now - op.m_nLastRefresh >= CGXLongOperation::s_nRepeatDelay
                                        : now - op.m_nStart >= CGXLongOperation::s_nFirstDelay;
}

} // namespace

// The status line, the message pump and the cancel question of long operations.
class CGXLongOperationImp : public CGXAbstractLongOperationImp {
public:
    void Start(CGXLongOperation& op) override
    {
        // Only the outermost operation finds 0 here and clears what an earlier chain left. The
        // delays, s_bAbortWait and the spinner position are kept from chain to chain.
        if (CGXLongOperation::s_nNesting++ == 0) {
            CGXLongOperation::s_nLevelForPercent = -1;
            CGXLongOperation::s_nPercentDone = -1;
            CGXLongOperation::s_bCancelKey = false;
            CGXLongOperation::s_bStarted = false;
            CGXLongOperation::s_bCanAbort = true;
            CGXLongOperation::s_bCanRollback = false;
            op.m_pStatusText = &Text(20075);
        } else {
            op.m_bOuterCanRollback = CGXLongOperation::s_bCanRollback;
            // Without a recorded outer text the pointer stays on the operation's own string, which
            // is still empty.
            if (InTables(op.m_nLevel - 1) && g_levelTexts[static_cast<std::size_t>(op.m_nLevel - 1)])
                op.m_pStatusText = g_levelTexts[static_cast<std::size_t>(op.m_nLevel - 1)];
        }
        // Recorded as not owned even when the outer level owns its copy, so that freeing this
        // level's text leaves the outer one's alone.
        SetLevelText(op.m_nLevel, op.m_pStatusText, false);
        // Inner starts clear both answers too, so a confirmed cancel lasts only until the next
        // operation starts.
        CGXLongOperation::s_bAbortConfirmed = false;
        CGXLongOperation::s_bRollbackConfirmed = false;
        op.m_nStart = op.m_nLastRefresh = platform::CurrentClock().TickCount();
        op.m_bFinalStatus = op.m_bShowStatus = true;
    }

    void End(CGXLongOperation& op) override
    {
        // Must come before the table entry is cleared, since FreeStatusText learns from that entry
        // whether there is a copy to release.
        FreeStatusText(op);
        SetLevelText(op.m_nLevel, nullptr, false);
        if (--CGXLongOperation::s_nNesting > 0) {
            // What the inner operation could roll back is not the outer one's to offer.
            CGXLongOperation::s_bCanRollback = op.m_bOuterCanRollback;
            return;
        }
        // Without a first update in this chain neither the wait cursor nor a status line was put
        // up here, so there is nothing to take back.
        if (!CGXLongOperation::s_bStarted)
            return;
        CGXLongOperation::s_bStarted = false;
        GXLongOperationHooks& hooks = GXGetLongOperationHooks();
        if (hooks.waitCursor)
            hooks.waitCursor(false);
        if (op.m_bFinalStatus && hooks.status)
            hooks.status(Text(20076));
    }

    // The copy is released and the operation shows an empty text until it is given another.
    void FreeStatusText(CGXLongOperation& op) override
    {
        if (!InTables(op.m_nLevel) || !g_levelOwnsText[static_cast<std::size_t>(op.m_nLevel)])
            return;
        // Swapping with a temporary gives the buffer back at once; clear() may keep its capacity.
        std::string().swap(op.m_sStatusText);
        op.m_pStatusText = &op.m_sStatusText;
        SetLevelText(op.m_nLevel, nullptr, false);
    }

    void SetStatusText(CGXLongOperation& op, const std::string& text, bool copy) override
    {
        std::string copied = copy ? text : std::string(); // the text may be the one freed next
        FreeStatusText(op);
        // An inner level may not replace the text of a locked outer level.
        if (CGXLongOperation::s_nLevelForPercent != -1 &&
            CGXLongOperation::s_nNesting - 1 > CGXLongOperation::s_nLevelForPercent)
            return;
        if (copy) {
            op.m_sStatusText = std::move(copied);
            op.m_pStatusText = &op.m_sStatusText;
        } else {
            op.m_pStatusText = &text;
        }
        SetLevelText(op.m_nLevel, op.m_pStatusText, copy);
    }

    bool NeedMessages(CGXLongOperation& op) override { return Refresh(op, false, nullptr); }

    bool DoMessages(CGXLongOperation& op, bool& cancelled) override { return Refresh(op, true, &cancelled); }

    void ProcessMessages(CGXLongOperation&) override
    {
        GXLongOperationHooks& hooks = GXGetLongOperationHooks();
        // The wait cursor goes on once per chain and End of the outermost operation takes it off.
        // Setting the flag also switches StatusDueAt from the first delay to the repeat delay,
        // even when this is called directly and not by Refresh.
        if (!CGXLongOperation::s_bStarted) {
            CGXLongOperation::s_bStarted = true;
            if (hooks.waitCursor)
                hooks.waitCursor(true);
        }
        if (hooks.pump)
            hooks.pump();
    }

private:
    bool Refresh(CGXLongOperation& op, bool withHint, bool* cancelled)
    {
        // Taken once, before the hooks run and the question is shown, and stored as the last
        // refresh at the end. Time spent in them therefore counts towards the repeat delay: after
        // a question left open for 5 seconds the next poll is due at once with the default 1500.
        const std::uint32_t now = platform::CurrentClock().TickCount();
        if (!StatusDueAt(op, now))
            return false;
        GXLongOperationHooks& hooks = GXGetLongOperationHooks();
        const int shown = CGXLongOperation::s_nLevelForPercent;
        if (op.m_bShowStatus && (shown == -1 || CGXLongOperation::s_nNesting - 1 <= shown) && hooks.status)
            hooks.status(StatusLine(op, withHint));
        // Has to run before the test below, because the pump is what sets s_bCancelKey. A key seen
        // during NeedMessages stays set and is asked about at a later DoMessages.
        ProcessMessages(op);
        if (withHint && CGXLongOperation::s_bCanAbort && CGXLongOperation::s_bCancelKey &&
            !CGXLongOperation::s_bAbortConfirmed)
            AskCancel();
        // A confirmed abort stays the answer for the rest of the chain: an inner operation's
        // confirmed cancel also stops the operations it runs in.
        if (cancelled)
            *cancelled = withHint && CGXLongOperation::s_bAbortConfirmed;
        op.m_nLastRefresh = now;
        return true;
    }

    // Appends in a fixed order: text, percentage, ESC hint, spinner. The cut at the end thus drops
    // the last parts first when the text is long.
    static std::string StatusLine(const CGXLongOperation& op, bool withHint)
    {
        std::string line = *op.m_pStatusText;
        const int percent = CGXLongOperation::s_nPercentDone;
        if (percent != -1) {
            char text[32];
            // The number is padded to three places, so 7 gives "   7%. " and 100 gives " 100%. ",
            // and the text after it does not shift.
            std::snprintf(text, sizeof text, " %3d%%. ", percent);
            line += text;
        }
        if (withHint && CGXLongOperation::s_bCanAbort)
            line += "   " + Text(20077);
        if (percent == -1) {
            static const char* const kSpinner[] = {"  -", "  \\", "  |", "  /"};
            // The modulo keeps the index within the four strings; each line built without a
            // percentage moves it one step.
            line += kSpinner[CGXLongOperation::s_nSpinner];
            CGXLongOperation::s_nSpinner = (CGXLongOperation::s_nSpinner + 1) % 4;
        }
        if (line.size() > kStatusChars)
            line.resize(kStatusChars);
        return line;
    }

    static void AskCancel()
    {
        // Without the question the key itself counts as a yes, and the work is rolled back
        // whenever the caller said it can be.
        if (!CGXLongOperation::s_bAbortWait) {
            CGXLongOperation::s_bAbortConfirmed = true;
            CGXLongOperation::s_bRollbackConfirmed = CGXLongOperation::s_bCanRollback;
            return;
        }
        platform::Prompts& prompts = platform::CurrentPrompts();
        const std::string& question = Text(20081);
        // Abort stops and keeps the work done, Retry stops and asks for the rollback, and Ignore
        // lets the operation go on.
        if (CGXLongOperation::s_bCanRollback) {
            const int answer = prompts.MessageBox(question, "Phonara", platform::MB_ABORTRETRYIGNORE);
            if (answer == platform::IDABORT) {
                CGXLongOperation::s_bAbortConfirmed = true;
            } else if (answer == platform::IDRETRY) {
                CGXLongOperation::s_bAbortConfirmed = true;
                CGXLongOperation::s_bRollbackConfirmed = true;
            }
        } else if (prompts.MessageBox(question, "Phonara", platform::MB_YESNO) == platform::IDYES) {
            CGXLongOperation::s_bAbortConfirmed = true;
        }
        // The key is used up whatever the answer; left set, a refusal would bring the question
        // back at the next refresh.
        CGXLongOperation::s_bCancelKey = false;
    }
};

void CGXLibraryState::InstallLongOperation()
{
    InstallFeature(m_pLongOperationImp, [] { return new CGXLongOperationImp; });
}

// The level is read before Start raises the count, so the outermost operation gets level 0.
CGXLongOperation::CGXLongOperation() : m_nLevel(s_nNesting), m_pImp(Imp())
{
    if (m_pImp) {
        m_nStart = m_nLastRefresh = 0; // Start takes the tick count
        m_pImp->Start(*this);
    } else {
        m_nStart = m_nLastRefresh = platform::CurrentClock().TickCount();
        ++s_nNesting;
    }
}

void CGXLongOperation::End()
{
    // No test for null: the destructor comes here only with an implementation and otherwise lowers
    // the count itself.
    m_pImp->End(*this);
}

void CGXLongOperation::FreeStatusText()
{
    if (CGXAbstractLongOperationImp* imp = m_pImp)
        imp->FreeStatusText(*this);
}

void CGXLongOperation::ForwardStatusText(const std::string& text, bool copy)
{
    m_pImp->SetStatusText(*this, text, copy);
}

bool CGXLongOperation::NeedMessages()
{
    if (CGXAbstractLongOperationImp* imp = m_pImp)
        return imp->NeedMessages(*this);
    return false;
}

bool CGXLongOperation::DoMessages(bool& cancelled)
{
    // Set first because Refresh leaves it untouched while the status is not due. A false here
    // together with a false return says nothing about an earlier confirmed cancel.
    cancelled = false;
    if (CGXAbstractLongOperationImp* imp = m_pImp)
        return imp->DoMessages(*this, cancelled);
    return false;
}

void CGXLongOperation::ProcessMessages()
{
    if (CGXAbstractLongOperationImp* imp = m_pImp)
        imp->ProcessMessages(*this);
}

bool CGXLongOperation::StatusDueNow() const
{
    return StatusDueAt(*this, platform::CurrentClock().TickCount());
}

void CGXLongOperation::SetPercentDone(int percent)
{
    // Dropped without notice when this level lies deeper than the shown one. The test uses the
    // current nesting count, not the level of the operation it is called on.
    if (s_nLevelForPercent == -1 || s_nLevelForPercent >= s_nNesting - 1)
        s_nPercentDone = std::min(percent, 100) > 99 ? 100 : percent;
}

void CGXLongOperation::FormatElapsedTime(std::string& text, const char* format) const
{
    // The millisecond difference is 32 bits wide, so the span starts again from zero after about
    // 49.7 days.
    const std::uint32_t seconds = (platform::CurrentClock().TickCount() - m_nStart) / 1000;
    // Copied before text is cleared, so format may point into text itself.
    const std::string pattern = format ? format : "%H:%M:%S";
    text.clear();
    auto two = [&](std::uint32_t v) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02u", static_cast<unsigned>(v));
        text += buffer;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign at the very end has no letter after it and is copied as it is.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            text += pattern[i];
            continue;
        }
        switch (pattern[++i]) {
        case 'D':
            // For 93784 seconds "%D %H:%M:%S" gives "1 02:03:04". The default format has no days
            // and shows only "02:03:04".
            text += std::to_string(seconds / 86400);
            break;
        case 'H':
            two(seconds / 3600 % 24);
            break;
        case 'M':
            two(seconds / 60 % 60);
            break;
        case 'S':
            two(seconds % 60);
            break;
        case '%':
            text += '%';
            break;
        // An unknown letter is kept together with its percent sign, so "%x" comes out unchanged.
        default:
            text += '%';
            text += pattern[i];
            break;
        }
    }
}
