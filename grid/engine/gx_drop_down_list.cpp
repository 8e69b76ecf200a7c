/*
 * Searches a drop-down list's lines in a circle, ignoring case; CreateDropDownList here yields no
 * list, only null.
 */
#include "grid/engine/gx_drop_down_list.h"

#include <strings.h>

std::unique_ptr<CGXDropDownList> CGXGridWindow::CreateDropDownList(CGXDropDownOwner*, GXDropDownKind)
{
    return nullptr;
}

int GXDropDownFind(const CGXDropDownList& list, int start, const std::string& text, bool prefix)
{
    const int count = list.GetCount();
    if (count <= 0)
        return -1;
    const int first = start < 0 || start >= count ? 0 : start + 1;
    for (int k = 0; k < count; ++k) {
        const int i = (first + k) % count;
        const std::string line = list.GetText(i);
        if (prefix ? (line.size() >= text.size() && strncasecmp(line.c_str(), text.c_str(), text.size()) == 0)
                   : strcasecmp(line.c_str(), text.c_str()) == 0)
            return i;
    }
    return -1;
}
