// A long grid operation, bracketed by a scope object: constructing one raises the process-wide
// nesting count and destroying it lowers the count again. The operation polls NeedMessages as it goes;
// when the status is due it may set its percentage and call DoMessages. Nothing here cancels: a long
// operation always runs to its end.
#pragma once

#include <cstdint>
#include <string>

class CGXLongOperation {
public:
    CGXLongOperation();
    ~CGXLongOperation();
    CGXLongOperation(const CGXLongOperation&) = delete;
    CGXLongOperation& operator=(const CGXLongOperation&) = delete;

    // copy false: the text is a literal that outlives the operation (it is copied all the same).
    void SetStatusText(const std::string& text, bool copy = true);
    const std::string& GetStatusText() const { return m_sStatusText; }
    // TRUE when the status is due to be refreshed: the first delay has passed since the start, or
    // the repeat delay since the last refresh. Then the status counts as shown, and messages are
    // processed.
    bool NeedMessages();
    // Processes pending messages and reports whether ESC or Ctrl+C cancelled the operation: never.
    bool DoMessages(bool& cancelled);
    // Sets the percentage shown when this operation's level is the one that shows it (or any, -1).
    void SetPercentDone(int percent);
    // The caller says whether what was done can be rolled back; whether the user confirmed it.
    void SetCanRollback(bool can) { s_bCanRollback = can; }
    bool GetRollbackConfirmedState() const { return s_bRollbackConfirmed; }
    int GetLevel() const { return m_nLevel; }

    // The number of long operations running now.
    static int GetNestingLevel() { return s_nNesting; }

    // Shared by every long operation (milliseconds for the two delays).
    static std::uint32_t s_nFirstDelay;
    static std::uint32_t s_nRepeatDelay;
    static int s_nPercentDone;     // -1 while none is shown
    static int s_nLevelForPercent; // -1: any level
    static bool s_bCanRollback;
    static bool s_bRollbackConfirmed;

private:
    static int s_nNesting;
    int m_nLevel;
    std::uint32_t m_nStart;
    std::uint32_t m_nLastRefresh = 0;
    bool m_bStatusShown = false;
    std::string m_sStatusText;
};
