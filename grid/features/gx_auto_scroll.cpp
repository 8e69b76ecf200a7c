// The auto-scroll plug-in: every tick of the grid's 10 ms timer it decides, from the time since the
// last step and the pointer's distance from the cells, whether to scroll a step and how far.
#include "grid/features/gx_auto_scroll.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/messages.h"

namespace {
constexpr unsigned VK_ESCAPE = 0x1B;
}

CGXAutoScrollPlugin::CGXAutoScrollPlugin(CGXGridCore* grid) : m_pGrid(grid) {}

bool CGXAutoScrollPlugin::OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t, std::intptr_t*)
{
    // The grid sees every message as well.
    switch (message) {
    case platform::WM_TIMER:
        // Ticks of other timers end here too, without a step.
        if (wParam == CGXGridCore::GX_AUTOSCROLL_TIMER)
            OnTimer();
        return true;
    case platform::WM_LBUTTONUP:
    case platform::WM_MBUTTONUP:
    case platform::WM_RBUTTONUP:
    case platform::WM_CANCELMODE:
    case platform::WM_KEYUP:
        StopAutoScroll();
        return true;
    case platform::WM_KEYDOWN:
        // In keyboard mode repeats of the driving key must not end the run, and that includes the
        // WM_KEYDOWN messages OnTimer sends itself. Escape or another key ends it; in pointer mode
        // every key press does.
        if (wParam == VK_ESCAPE || !m_bKeyboard || wParam != m_nKey)
            StopAutoScroll();
        return true;
    case platform::WM_KILLFOCUS:
        // Not while the grid makes a cell current (its editor taking the focus).
        if (!m_pGrid->m_bSettingCurrentCell)
            StopAutoScroll();
        return true;
    default:
        return false;
    }
}

// Clears the plug-in's state and the grid's request fields together, so that no old direction or
// key mode leaks into the next run. Without a grid window there is no timer to kill, but the state
// is still reset.
void CGXAutoScrollPlugin::StopAutoScroll()
{
    if (m_pGrid->GridWnd())
        m_pGrid->GridWnd()->KillTimer(CGXGridCore::GX_AUTOSCROLL_TIMER);
    m_bRunning = false;
    m_nFixedDirection = -1;
    m_bKeyboard = false;
    m_pGrid->m_nAutoScrollDirection = -1;
    m_pGrid->m_bAutoScrollKeyboard = false;
    m_pGrid->m_bAutoScroll = false;
    m_pGrid->m_bAutoScrollStart = false;
    m_pGrid->SetAutoScrollStop(true);
}

// One tick: obeys a stop request, takes over a newly requested run, then either makes a step that
// has fallen due or passes on a pointer move. Acceleration has two stages: first the delay between
// steps shrinks from 80 to 0, then the number of rows or columns per step grows.
void CGXAutoScrollPlugin::OnTimer()
{
    CGXGridCore* grid = m_pGrid;
    CGXGridWindow* wnd = grid->GridWnd();
    // Tested before the start flag, so a stop wins when both are pending; StopAutoScroll drops the
    // start as well.
    if (grid->IsAutoScrollStopRequested()) {
        StopAutoScroll();
        return;
    }
    platform::Clock& clock = platform::CurrentClock();
    int x = 0, y = 0;
    const bool pointer = wnd && wnd->GetCursorPos(x, y);
    // The request is copied once. Later changes to the grid's fields do not reach the run until
    // the start flag is set again.
    if (grid->m_bAutoScrollStart) {
        grid->m_bAutoScrollStart = false;
        m_bVert = grid->m_bAutoScrollVert;
        m_bHorz = grid->m_bAutoScrollHorz;
        m_nFixedDirection = grid->m_nAutoScrollDirection;
        m_bKeyboard = grid->m_bAutoScrollKeyboard;
        m_nKey = grid->m_nAutoScrollKey;
        m_nKeyData = grid->m_nAutoScrollKeyData;
        // The cell area: the grid less the frozen rows and columns (and their headers).
        m_area = grid->GetGridRect();
        // The limit at the bottom edge keeps the area from turning inside out when the frozen rows
        // fill the grid.
        m_area.top = std::min(m_area.bottom,
                              m_area.top + grid->GetRowsHeight(0, grid->GetFrozenRows(), m_area.Height()));
        m_area.left = std::min(m_area.right,
                               m_area.left + grid->GetColsWidth(0, grid->GetFrozenCols(), m_area.Width()));
        m_nStart = clock.TickCount();
        m_nLastStep = 0;
        // With 0 here the first step cannot count as coming closer, so the delay may start to
        // shrink at once.
        m_nLastDistance = 0;
        m_nStepDelay = 80;
        m_nMoveDelay = 80;
        m_nSpeed = 1;
        m_startX = x;
        m_startY = y;
        m_bRunning = true;
    }
    if (!m_bRunning)
        return;
    const std::uint32_t now = clock.TickCount();
    const bool follow = m_nFixedDirection == -1;
    // The synthetic messages go to the grid window, so that every plug-in sees them too. After a
    // step the mouse move follows in keyboard mode as well; between steps only the pointer's.
    auto mouseMove = [&](bool afterStep) {
        if (follow && (afterStep || !m_bKeyboard) && pointer && wnd)
            wnd->SendMessage(platform::WM_MOUSEMOVE, 0,
                             static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                                        static_cast<std::uint32_t>(x & 0xFFFF)));
    };
    // The unsigned subtraction gives the right elapsed time even if the tick counter wraps between
    // two steps.
    if (static_cast<int>(now - m_nLastStep) > m_nStepDelay) {
        m_nLastStep = now;
        int divisor = 1, distance = 0;
        bool scrolled = false;
        // Speeds below 20 scroll one row or column, 21 scrolls two, and the limit of 80 scrolls
        // eight.
        const ROWCOL count = static_cast<ROWCOL>(std::max(m_nSpeed / 10, 1));
        if (m_bKeyboard) {
            // No key is sent until the delay is below 40. The fixed distance of 8 takes 4 off per
            // step, so eleven steps bring 80 down to 36 and the twelfth sends the first key. The
            // low word of the key data is the repeat count, 1 to 16.
            if (m_nStepDelay < 40 && wnd)
                wnd->SendMessage(platform::WM_KEYDOWN, m_nKey,
                                 static_cast<std::intptr_t>(
                                     (m_nKeyData << 16) + static_cast<unsigned>(std::max(m_nSpeed / 5, 1))));
            distance = 8;
            scrolled = true;
        } else if (!follow) {
            // The same run-up, but slower: distance 2 takes 1 off per step, so scrolling begins
            // with the 42nd step.
            if (m_nStepDelay < 40)
                grid->DoScroll(m_nFixedDirection, count);
            distance = 2;
            scrolled = true;
        } else if (pointer) {
            if (m_bVert) {
                // A pointer 40 pixels outside takes 40 / 5 / 2 = 4 off the delay per step;
                // sideways, with divisor 10, only 2. Under 10 pixels the division gives 0 and the
                // pace stays as it is.
                divisor = 5;
                int direction = 0;
                if (y < m_area.top) {
                    distance = m_area.top - y;
                    direction = GX_UP;
                } else if (y > m_area.bottom) {
                    distance = y - m_area.bottom;
                    direction = GX_DOWN;
                }
                scrolled = direction != 0 && grid->DoScroll(direction, count);
            }
            // Columns are tried only when no row was scrolled, so past a corner the vertical
            // direction goes first.
            if (!scrolled && m_bHorz) {
                divisor = 10;
                int direction = 0;
                if (x < m_area.left) {
                    distance = m_area.left - x;
                    direction = GX_LEFT;
                } else if (x > m_area.right) {
                    distance = x - m_area.right;
                    direction = GX_RIGHT;
                }
                scrolled = direction != 0 && grid->DoScroll(direction, count);
            }
        }
        // A step that scrolled nothing still keeps its distance: coming back closer from there
        // starts slowly.
        if (!scrolled) {
            m_nStepDelay = 80;
            m_nSpeed = 1;
        } else if (distance < m_nLastDistance) {
            m_nStepDelay = 80;
            m_nSpeed = 1;
        } else if (distance > 1) {
            m_nStepDelay -= (distance / divisor) / 2;
            // Speed grows only once the delay is used up, by 2 per step.
            if (m_nStepDelay < 0) {
                m_nStepDelay = 0;
                m_nSpeed = std::min(m_nSpeed + 2, 80);
            }
        }
        m_nLastDistance = distance;
        // The cells have moved under a pointer that may be at rest, so a move is sent for the new
        // cell beneath it.
        mouseMove(true);
    } else if (std::abs(x - m_startX) + std::abs(y - m_startY) > 5) {
        mouseMove(false);
        m_nMoveDelay = 100;
    } else if (static_cast<int>(now - m_nLastStep) > m_nMoveDelay) {
        mouseMove(false);
        m_nMoveDelay -= 3;
    }
}

void CGXGridCore::InstallAutoScroll()
{
    CGXGridCore& grid = *this;
    // A second plug-in would answer the same timer and double the steps, so a repeated call does
    // nothing.
    if (grid.m_pAutoScrollPlugin)
        return;
    auto* plugin = new CGXAutoScrollPlugin(&grid);
    grid.m_pAutoScrollPlugin = plugin;
    grid.AddPlugin(plugin);
}
