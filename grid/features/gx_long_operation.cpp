#include "grid/features/gx_long_operation.h"

#include "platform/clock.h"

std::uint32_t CGXLongOperation::s_nFirstDelay = 1000;
std::uint32_t CGXLongOperation::s_nRepeatDelay = 500;
int CGXLongOperation::s_nPercentDone = -1;
int CGXLongOperation::s_nLevelForPercent = -1;
bool CGXLongOperation::s_bCanRollback = false;
bool CGXLongOperation::s_bRollbackConfirmed = false;
int CGXLongOperation::s_nNesting = 0;

CGXLongOperation::CGXLongOperation() : m_nLevel(s_nNesting), m_nStart(platform::CurrentClock().TickCount())
{
    ++s_nNesting;
    if (m_nLevel == 0) {
        s_nPercentDone = -1;
        s_bRollbackConfirmed = false;
    }
}

CGXLongOperation::~CGXLongOperation()
{
    --s_nNesting;
    if (s_nNesting == 0) {
        s_nPercentDone = -1;
        s_bCanRollback = false;
    }
}

void CGXLongOperation::SetStatusText(const std::string& text, bool)
{
    m_sStatusText = text;
}

bool CGXLongOperation::NeedMessages()
{
    const std::uint32_t now = platform::CurrentClock().TickCount();
    // Unsigned differences stay right across the tick count's wrap.
    const bool due =
        m_bStatusShown ? now - m_nLastRefresh >= s_nRepeatDelay : now - m_nStart >= s_nFirstDelay;
    if (due) {
        m_bStatusShown = true;
        m_nLastRefresh = now;
        bool cancelled = false;
        DoMessages(cancelled);
    }
    return due;
}

bool CGXLongOperation::DoMessages(bool& cancelled)
{
    cancelled = false;
    return false;
}

void CGXLongOperation::SetPercentDone(int percent)
{
    if (s_nLevelForPercent == -1 || s_nLevelForPercent == m_nLevel)
        s_nPercentDone = percent;
}
