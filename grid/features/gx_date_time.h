// Date and time texts of the grid: two implementations behind one installed object. The platform
// one reads and writes texts as the locale does (the one installed); the own one reads the
// locale's short-date pattern and time separator and parses and writes texts by its own rules.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "grid/engine/gx_library_state.h"

// A date and time record (16 bytes). Month 0 means no date.
struct GXTimestamp {
    std::int16_t year = 0;
    std::uint16_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t fraction = 0;
};
static_assert(sizeof(GXTimestamp) == 16);

// Works with the platform's date texts (GXParseLocaleDate and the locale's forms).
class CGXOleDateTimeImp : public CGXAbstractDateTimeImp {
public:
    void UpdateSettings() override {}
    int GetDateOrder(bool reread, bool& fourDigitYear, char& separator) override;
    char GetTimeSeparator(bool reread) override;
    bool ParseTimestamp(GXTimestamp& stamp, const std::string& text, int order) override;
    bool ParseTm(std::tm& tm, const std::string& text, int order) override;
    void FormatTimestamp(std::string& text, const GXTimestamp& stamp) override;
    void FormatTime(std::string& text, std::int64_t time) override;
};

// Parses and writes by its own rules with the locale's settings, cached for the process.
class CGXNoOleDateTimeImp : public CGXAbstractDateTimeImp {
public:
    void UpdateSettings() override;
    int GetDateOrder(bool reread, bool& fourDigitYear, char& separator) override;
    char GetTimeSeparator(bool reread) override;
    bool ParseTimestamp(GXTimestamp& stamp, const std::string& text, int order) override;
    bool ParseTm(std::tm& tm, const std::string& text, int order) override;
    void FormatTimestamp(std::string& text, const GXTimestamp& stamp) override;
    void FormatTime(std::string& text, std::int64_t time) override;

    // Forgets the cached settings (the next use reads the locale).
    static void ResetSettings();
};

// The front ends: each forwards to the installed object, or answers without one (3, ':', false,
// and the text left as it was).
int GXGetDateOrder(bool reread, bool& fourDigitYear, char& separator);
char GXGetTimeSeparator(bool reread);
bool GXParseTimestamp(GXTimestamp& stamp, const std::string& text, int order);
bool GXParseTm(std::tm& tm, const std::string& text, int order);
void GXFormatTimestamp(std::string& text, const GXTimestamp& stamp);
void GXFormatTime(std::string& text, std::int64_t time);
// strftime into a buffer of the given size: the characters written, 0 when they do not fit.
std::size_t GXStrftime(char* buffer, std::size_t size, const char* format, const std::tm* tm);

// Installs the platform implementation, then the own one (which finds the slot taken).
void GXInstallDateTime();
