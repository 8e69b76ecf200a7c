/*
 * Translates between the settings store and the values a report is laid out with. Margins are kept
 * in the user's application key as one block of four little-endian 32-bit numbers and converted to
 * the caller's unit only on reading. The page layout is kept in the shared machine-wide key as six
 * separate entries, and the layout passed in then decides which logo file is drawn, if any.
 */
#include "app/print_settings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <memory>

#include "app/main_app.h"
#include "platform/paths.h"

namespace {

constexpr bool kMachine = true, kUser = false;
constexpr bool kShared = false, kApp = true;
constexpr int kMapHiMetric = 3, kMapTwips = 6;

std::int32_t Int32At(const std::uint8_t* p)
{
    // Widening each byte to unsigned first keeps the shift by 24 defined for bytes from 0x80 up;
    // F4 01 00 00 gives 500.
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

int Scale(int value, int mul)
{
    // Truncated toward zero, in 64 bits; a stored value too large for the unit is held at the limit.
    std::int64_t v = static_cast<std::int64_t>(value) * mul / 100;
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

} // namespace

PrintMargins GetPrintMargins(CMainApp& app, int mapMode)
{
    PrintMargins m;
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    if (app.GetProfileBinary("Print Settings", "Margins", data, bytes, kUser, kApp) && bytes == 16) {
        m.left = Int32At(data.get());
        m.top = Int32At(data.get() + 4);
        m.right = Int32At(data.get() + 8);
        m.bottom = Int32At(data.get() + 12);
    }
    // The factor is hundredths of the target unit per thousandth of an inch: a margin of 1000
    // becomes 2540 for MM_HIMETRIC and 1440 for MM_TWIPS. Any other mode leaves the values as
    // stored.
    int mul = mapMode == kMapHiMetric ? 254 : mapMode == kMapTwips ? 144 : 100;
    if (mul != 100)
        m = {Scale(m.left, mul), Scale(m.top, mul), Scale(m.right, mul), Scale(m.bottom, mul)};
    return m;
}

// Nothing is converted here, so margins read for MM_HIMETRIC or MM_TWIPS must not be passed back:
// 2540 would count as 2.54 inches on the next read.
bool SetPrintMargins(CMainApp& app, const PrintMargins& margins)
{
    std::uint8_t out[16];
    const int values[4] = {margins.left, margins.top, margins.right, margins.bottom};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(values[i]) >> (8 * b));
    return app.WriteProfileBinary("Print Settings", "Margins", out, 16, kUser, kApp);
}

PageLayoutSettings ReadPageLayout(CMainApp& app)
{
    PageLayoutSettings s;
    s.logoFile = app.GetProfileString("PageLayout", "LogoFile", "", kMachine, kShared);
    s.useLogo = app.GetProfileInt("PageLayout", "UseLogo", 2, kMachine, kShared);
    s.pageNumber = app.GetProfileInt("PageLayout", "PageNumber", 0, kMachine, kShared) != 0;
    s.projectName = app.GetProfileInt("PageLayout", "ProjectName", 0, kMachine, kShared) != 0;
    s.headerLine = app.GetProfileInt("PageLayout", "HeaderLine", 0, kMachine, kShared) != 0;
    s.footerLine = app.GetProfileInt("PageLayout", "FooterLine", 0, kMachine, kShared) != 0;
    return s;
}

bool WritePageLayout(CMainApp& app, const PageLayoutSettings& s, std::string* error)
{
    bool ok = app.WriteProfileString("PageLayout", "LogoFile", s.logoFile.c_str(), kMachine, kShared);
    // The write stands before "&& ok" so that it still runs after an earlier one failed; entries
    // already written are not taken back.
    ok = app.WriteProfileInt("PageLayout", "UseLogo", s.useLogo, kMachine, kShared) && ok;
    ok = app.WriteProfileInt("PageLayout", "PageNumber", s.pageNumber, kMachine, kShared) && ok;
    ok = app.WriteProfileInt("PageLayout", "ProjectName", s.projectName, kMachine, kShared) && ok;
    ok = app.WriteProfileInt("PageLayout", "HeaderLine", s.headerLine, kMachine, kShared) && ok;
    ok = app.WriteProfileInt("PageLayout", "FooterLine", s.footerLine, kMachine, kShared) && ok;
    if (!ok && error)
        *error = "The page layout could not be stored in the machine-wide settings.";
    return ok;
}

std::string LogoFileToDraw(const PageLayoutSettings& layout, const std::string& programFolder)
{
    if (layout.useLogo == 0)
        return {};
    if (!layout.logoFile.empty()) {
        // A DOS-style name ("C:\\LOGOS\\SITE.WMF") stands for a file below that drive's folder.
        const std::string& f = layout.logoFile;
        // One backslash anywhere, or a letter and a colon in front, makes the name a DOS one;
        // other names are returned as stored.
        const bool dos = f.find('\\') != std::string::npos ||
                         (f.size() >= 2 && f[1] == ':' && std::isalpha(static_cast<unsigned char>(f[0])));
        if (!dos)
            return f;
        auto mapped = platform::MapDosPath(f);
        // A DOS name that cannot be mapped gives no logo; the program folder's logo does not
        // replace it.
        return mapped ? mapped->string() : std::string();
    }
    if (programFolder.empty())
        return {};
    std::string path = programFolder;
    if (path.back() != '/')
        path += '/';
    // An earlier installation may have left the logo in another letter case ("ZRGLOBE.WMF").
    return platform::ResolvePathCase(path + "ZRGlobe.wmf").string();
}
