// Scrolling by itself while the user drags past the cells (or holds a movement key): a plug-in that
// handles the grid window's auto-scroll timer.
#pragma once

#include <cstdint>

#include "grid/engine/gx_abstract_imp.h"
#include "grid/engine/gx_grid_core.h"

class CGXAutoScrollPlugin : public CGXPluginComponent {
public:
    explicit CGXAutoScrollPlugin(CGXGridCore* grid);
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                  std::intptr_t* result) override;
    void OnTimer();
    void StopAutoScroll();

    // The state of a run, for tests.
    int StepDelay() const { return m_nStepDelay; }
    int Speed() const { return m_nSpeed; }
    bool IsRunning() const { return m_bRunning; }

    // The keyboard mode's key and its data word (set when a key starts the run).
    bool m_bKeyboard = false;
    unsigned m_nKey = 0, m_nKeyData = 0;
    // -1 follows the pointer; 1 up, 2 left, 3 down, 4 right.
    int m_nFixedDirection = -1;

private:
    CGXGridCore* m_pGrid;
    bool m_bRunning = false;
    bool m_bVert = false, m_bHorz = false;
    GXRect m_area;
    std::uint32_t m_nStart = 0, m_nLastStep = 0;
    int m_nStepDelay = 80, m_nMoveDelay = 80;
    int m_startX = 0, m_startY = 0;
    int m_nSpeed = 1;
    int m_nLastDistance = 0;
};
