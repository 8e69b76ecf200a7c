// The property pages of the LED control: their class ids, dialogs, tab captions and type names.
#pragma once

#include "platform/component.h"

#include <span>

struct LedPageInfo {
    platform::Guid clsid;
    int dialog;
    const char* caption;
    const char* typeName;
    const char* progId;
};

// The seven pages: Demo (not offered), Limits, LED Control, Overload, Tic Marks, Functions and the
// captions page (offered in this order).
std::span<const LedPageInfo> LedPages();
// The class ids of the offered pages, in the order the control offers them.
std::span<const platform::Guid> LedOfferedPages();
