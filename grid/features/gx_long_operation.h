// A long grid operation, bracketed by a scope object: constructing one raises the process-wide
// nesting count and destroying it lowers the count again. The operation polls NeedMessages as it
// goes; when the status is due it may set its percentage and call DoMessages, which shows the status
// line with the hint to press ESC and answers the user's cancel. The work is done by the long
// operation implementation of the library state; without it only the nesting is counted, the status
// is never shown and nothing cancels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CGXAbstractLongOperationImp;

class CGXLongOperation {
public:
    CGXLongOperation();
    ~CGXLongOperation()
    {
        if (m_pImp)
            End();
        else
            --s_nNesting;
    }
    CGXLongOperation(const CGXLongOperation&) = delete;
    CGXLongOperation& operator=(const CGXLongOperation&) = delete;

    // copy false: the text outlives the operation (a literal, a library text) and is shown as it is.
    void SetStatusText(const std::string& text, bool copy = true)
    {
        if (m_pImp)
            ForwardStatusText(text, copy);
    }
    // Frees the text copied for this operation's level; it then shows an empty text.
    void FreeStatusText();
    const std::string& GetStatusText() const { return *m_pStatusText; }
    // TRUE when the status is due to be refreshed: before the first status update of the chain of
    // nested operations the first delay has passed since the start, afterwards the repeat delay since
    // the last refresh. Then the status line is shown and messages are processed. Never without the
    // implementation.
    bool NeedMessages();
    // Whether NeedMessages and DoMessages would refresh the status now (the delay has passed): a
    // caller that computes a percentage tests this first. Never without the implementation.
    bool StatusDue() const { return m_pImp && StatusDueNow(); }
    // As NeedMessages, with the ESC hint on the status line; cancelled tells whether the user
    // confirmed a cancel, here or in an inner operation that ended since (then
    // GetRollbackConfirmedState says whether to undo the work done).
    bool DoMessages(bool& cancelled);
    // Pumps the pending messages, discarding the user's input.
    void ProcessMessages();
    // Sets the percentage shown when the levels up to this one may show it (values above 99 are
    // stored as 100; -1 shows the spinner).
    void SetPercentDone(int percent);
    // The caller says whether what was done can be rolled back; whether the user asked for it. An
    // inner operation's setting lasts until it ends: the one it runs in gets its own back then.
    void SetCanRollback(bool can) { s_bCanRollback = can; }
    bool GetRollbackConfirmedState() const { return s_bRollbackConfirmed; }
    int GetLevel() const { return m_nLevel; }
    // The whole seconds since the start as a time span: %D days, %H hours of the day, %M minutes
    // and %S seconds (two digits each but the days), %% a percent sign; "%H:%M:%S" when no format
    // is given.
    void FormatElapsedTime(std::string& text, const char* format = nullptr) const;

    // The number of long operations running now.
    static int GetNestingLevel() { return s_nNesting; }

    // Shared by every long operation (milliseconds for the two delays).
    static std::uint32_t s_nFirstDelay;
    static std::uint32_t s_nRepeatDelay;
    static bool s_bAbortWait;      // a cancel key is confirmed by a question
    static int s_nPercentDone;     // -1 while none is shown
    static int s_nLevelForPercent; // the shown level; -1: any level
    static bool s_bCanAbort;
    static bool s_bCanRollback;
    static bool s_bAbortConfirmed;
    static bool s_bRollbackConfirmed;
    static bool s_bCancelKey; // the message pump saw ESC or Ctrl+Break
    static bool s_bStarted;   // the first status update of this chain happened
    static int s_nSpinner;

    std::uint32_t m_nStart;
    std::uint32_t m_nLastRefresh;
    bool m_bFinalStatus = true;
    bool m_bShowStatus = true;
    // The text shown: the operation's own copy, or a text that outlives the operation.
    std::string m_sStatusText;
    const std::string* m_pStatusText = &m_sStatusText;

private:
    friend class CGXLongOperationImp;
    void End();
    void ForwardStatusText(const std::string& text, bool copy);
    bool StatusDueNow() const;

    static int s_nNesting;
    int m_nLevel;
    // The implementation installed when the operation started (none: only the nesting is counted);
    // the same one ends it.
    CGXAbstractLongOperationImp* m_pImp;
    bool m_bOuterCanRollback = false; // an inner operation: the switch of the one it runs in
};

// What long operations need of the windows: the status line of the main frame (false when there
// is none), a message pump that discards the user's input and sets CGXLongOperation::s_bCancelKey
// on ESC or Ctrl+Break, and the wait cursor. Headless there is nothing of them.
struct GXLongOperationHooks {
    std::function<bool(const std::string&)> status;
    std::function<void()> pump;
    std::function<void(bool on)> waitCursor;
};
GXLongOperationHooks& GXGetLongOperationHooks();
