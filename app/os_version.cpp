/*
 * Asks the kernel for its name and release once per process, on the first request, and serves the
 * parsed record from then on; if uname fails, the defaults stay.
 */
#include "app/os_version.h"

#include <cstdlib>
#include <mutex>
#include <sys/utsname.h>

OSVersionInfo ParseOSRelease(const std::string& system, const std::string& release)
{
    OSVersionInfo info;
    info.szCSDVersion = system + " " + release;
    const char* p = release.c_str();
    std::uint32_t* fields[] = {&info.dwMajorVersion, &info.dwMinorVersion, &info.dwBuildNumber};
    // Parsing ends at the first part without digits or without a dot after it, and the remaining
    // fields keep 0: "6.1-rc2" gives 6, 1, 0.
    for (std::uint32_t* field : fields) {
        char* end = nullptr;
        unsigned long v = std::strtoul(p, &end, 10);
        if (end == p)
            break;
        *field = static_cast<std::uint32_t>(v);
        if (*end != '.')
            break;
        p = end + 1;
    }
    return info;
}

const OSVersionInfo& GetOSVersionInfo()
{
    static OSVersionInfo info;
    static std::once_flag once;
    std::call_once(once, [] {
        utsname name{};
        if (uname(&name) == 0)
            info = ParseOSRelease(name.sysname, name.release);
    });
    return info;
}

std::uint32_t GetOSMajorVersion()
{
    return GetOSVersionInfo().dwMajorVersion;
}
std::uint32_t GetOSPlatformId()
{
    return GetOSVersionInfo().dwPlatformId;
}
