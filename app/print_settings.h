// Print margins and page layout of reports, as the settings store keeps them.
#pragma once

#include <string>

class CMainApp;

struct PrintMargins {
    int left = 1000, top = 1000, right = 500, bottom = 500; // thousandths of an inch by default
    bool operator==(const PrintMargins&) const = default;
};

// The stored margins ("Print Settings"/"Margins", 16 bytes in the user's application key; defaults
// otherwise), in thousandths of an inch, or in hundredths of a millimetre for MM_HIMETRIC and twips
// for MM_TWIPS (truncated toward zero).
PrintMargins GetPrintMargins(CMainApp& app, int mapMode);
// Stores margins given in thousandths of an inch; false when the write failed.
bool SetPrintMargins(CMainApp& app, const PrintMargins& margins);

// "PageLayout" in the machine-wide key shared by the maker's applications.
struct PageLayoutSettings {
    std::string logoFile;
    int useLogo = 2; // 0 none, 1 upper left, 2 upper right
    bool pageNumber = false;
    bool projectName = false;
    bool headerLine = false;
    bool footerLine = false;
};

PageLayoutSettings ReadPageLayout(CMainApp& app);
// Writes all six entries; false, with the reason in *error when given, when any write failed.
bool WritePageLayout(CMainApp& app, const PageLayoutSettings& layout, std::string* error = nullptr);
// The logo the report draws: the stored file, or "ZRGlobe.wmf" in the program folder when that is
// empty; empty when there is none to draw.
std::string LogoFileToDraw(const PageLayoutSettings& layout, const std::string& programFolder);
