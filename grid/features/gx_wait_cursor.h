// The wait cursor for the length of a scope, shown through the long operations' window hooks
// (nothing without windows).
#pragma once

#include <functional>

#include "grid/features/gx_long_operation.h"

class CGXWaitCursor {
public:
    CGXWaitCursor()
    {
        if (const std::function<void(bool)>& show = GXGetLongOperationHooks().waitCursor) {
            show(true);
            m_bShown = true;
        }
    }
    ~CGXWaitCursor()
    {
        if (m_bShown)
            if (const std::function<void(bool)>& show = GXGetLongOperationHooks().waitCursor)
                show(false);
    }
    CGXWaitCursor(const CGXWaitCursor&) = delete;
    CGXWaitCursor& operator=(const CGXWaitCursor&) = delete;

private:
    bool m_bShown = false;
};
