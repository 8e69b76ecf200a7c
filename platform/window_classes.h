// The registry of window-class names: the program registers the names of its window kinds once at
// start-up; a second registration of a name changes nothing. A class may carry its class style, the
// system cursor its windows show and a factory that makes a window of the class by name (as a dialog
// description names its controls).
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace platform {

// The module handle of the program's own image.
inline constexpr std::uintptr_t kModuleInstance = 0x00400000u;

// Makes a window of the class under a parent with a child id; the window side decides the types.
using WindowFactory = void* (*)(void* parent, unsigned id);

struct WindowClassInfo {
    unsigned style = 0;
    WindowFactory factory = nullptr;
    int cursor = 0; // a system cursor number (IDC_ARROW ...), 0 none
};

// Classes by instance and name.
inline std::map<std::pair<std::uintptr_t, std::string>, WindowClassInfo>& WindowClasses()
{
    static std::map<std::pair<std::uintptr_t, std::string>, WindowClassInfo> classes;
    return classes;
}
// True when the name was new in that instance.
inline bool RegisterWindowClass(const std::string& name, unsigned style = 0, WindowFactory factory = nullptr,
                                std::uintptr_t instance = kModuleInstance)
{
    return WindowClasses().emplace(std::make_pair(instance, name), WindowClassInfo{style, factory}).second;
}
inline bool RegisterWindowClass(const std::string& name, const WindowClassInfo& info,
                                std::uintptr_t instance = kModuleInstance)
{
    return WindowClasses().emplace(std::make_pair(instance, name), info).second;
}
inline bool IsWindowClassRegistered(const std::string& name, std::uintptr_t instance = kModuleInstance)
{
    return WindowClasses().count({instance, name}) != 0;
}
// True when the class was registered in that instance.
inline bool UnregisterWindowClass(const std::string& name, std::uintptr_t instance = kModuleInstance)
{
    return WindowClasses().erase({instance, name}) != 0;
}
inline const WindowClassInfo* FindWindowClass(const std::string& name,
                                              std::uintptr_t instance = kModuleInstance)
{
    auto it = WindowClasses().find({instance, name});
    return it == WindowClasses().end() ? nullptr : &it->second;
}
// A window of a registered class made by its factory; null for an unknown class or one without.
inline void* CreateWindowOfClass(const std::string& name, void* parent, unsigned id,
                                 std::uintptr_t instance = kModuleInstance)
{
    const WindowClassInfo* info = FindWindowClass(name, instance);
    return info && info->factory ? info->factory(parent, id) : nullptr;
}

} // namespace platform
