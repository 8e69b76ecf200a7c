/*
 * Keeps the one maker function that supplies combo boxes to grid windows, and searches a combo's
 * list by text. Until a maker is set, creation returns a null pointer, so callers must test the
 * result.
 */
#include "grid/engine/gx_combo_window.h"

#include <strings.h>

namespace {
GXComboWindowMaker g_maker = nullptr;
} // namespace

void GXSetComboWindowMaker(GXComboWindowMaker maker)
{
    g_maker = maker;
}

std::unique_ptr<CGXComboWindow> GXCreateComboWindow(CGXGridWindow& grid, CGXComboWindowOwner* owner,
                                                    bool dropDownList)
{
    return g_maker ? g_maker(grid, owner, dropDownList) : nullptr;
}

int GXComboFind(const CGXComboWindow& combo, int start, const std::string& text, bool exact)
{
    const int count = combo.GetCount();
    if (count <= 0)
        return -1;
    // With 5 items and start 2 the items are tried in the order 3, 4, 0, 1, 2; start 4 gives first
    // 5, which the modulo wraps to 0.
    const int first = start < 0 || start >= count ? 0 : start + 1;
    for (int k = 0; k < count; ++k) {
        const int i = (first + k) % count;
        const std::string item = combo.GetLBText(i);
        if (exact ? strcasecmp(item.c_str(), text.c_str()) == 0
                  : item.size() >= text.size() && strncasecmp(item.c_str(), text.c_str(), text.size()) == 0)
            return i;
    }
    return -1;
}
