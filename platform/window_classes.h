// The registry of window-class names: the program registers the names of its window kinds once at
// start-up; a second registration of a name changes nothing.
#pragma once

#include <set>
#include <string>

namespace platform {

inline std::set<std::string>& WindowClassNames()
{
    static std::set<std::string> names;
    return names;
}
// True when the name was new.
inline bool RegisterWindowClass(const std::string& name)
{
    return WindowClassNames().insert(name).second;
}
inline bool IsWindowClassRegistered(const std::string& name)
{
    return WindowClassNames().count(name) != 0;
}

} // namespace platform
