// The operating system's version, read once on first use.
#pragma once

#include <cstdint>
#include <string>

struct OSVersionInfo {
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformId = 2; // 2: a full system (the Win32s checks never hold here)
    std::string szCSDVersion;       // the system's name and release
};

// Parses a kernel release such as "6.1.0-18-amd64" into major, minor and build numbers.
OSVersionInfo ParseOSRelease(const std::string& system, const std::string& release);

const OSVersionInfo& GetOSVersionInfo();
std::uint32_t GetOSMajorVersion();
std::uint32_t GetOSPlatformId();
