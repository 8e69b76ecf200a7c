// A plug-in component of a grid: it is attached to the grid window and sees every window message
// before the grid's own handling. After each message the grid reads two flags: the message was
// handled (the grid answers with the plug-in's result) and the plug-ins after it are to be skipped.
#pragma once

#include <cstdint>

#include "grid/engine/gx_grid_window.h"

class CGXPluginComponent {
public:
    virtual ~CGXPluginComponent() = default;
    // Attaches the component to the grid window; false when it cannot be attached.
    virtual bool PlugIn(CGXGridWindow* window)
    {
        m_pWindow = window;
        return window != nullptr;
    }
    // Handles a message; sets the two flags below as it decides.
    virtual void HandleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                               std::intptr_t& result) = 0;

    CGXGridWindow* m_pWindow = nullptr;
    bool m_bExitMessage = false; // handled: the grid answers with the result
    bool m_bSkipOtherPlugins = false;
};
