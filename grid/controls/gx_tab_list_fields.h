#pragma once
// Reading the tab-list attributes and fields shared by the tabbed combo cells.

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "grid/engine/gx_drawing_and_formatting.h"
#include "grid/engine/gx_style.h"
#include "grid/engine/gx_user_attribute.h"

namespace gxtablist {

// The longest field a lookup compares.
constexpr std::size_t kFieldBytes = 127;
constexpr int kMaxColumns = 10;

inline bool Has(const CGXStyle& style, unsigned id)
{
    return style.GetIncludeUserAttribute(id);
}
inline int Number(const CGXStyle& style, unsigned id)
{
    return Has(style, id) ? std::atoi(style.GetUserAttribute(id).GetValue().c_str()) : 0;
}
inline std::string Field(const std::string& line, int column)
{
    return GXGetTabColumnText(line, column, kFieldBytes);
}
inline bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && strncasecmp(s.c_str(), prefix.c_str(), prefix.size()) == 0;
}

} // namespace gxtablist
